// The 3D model module ("Obj3DO"): model files (".3DO", text version 2.0,
// resource type '3DOF') read into an Object3D (Obj3D.h), and the per-actor
// instances of a model (rotation matrix and spin rates) with their saved
// state.
//
// Model file, line by line (keywords upper case; blank lines and lines
// beginning with '#' skipped; lines of at most 127 characters):
//   3DO 2.0 / 3DONAME name / OBJECTS k / VERTICES total / POLYGONS total /
//   PALETTE name / TEXTURES t / TEXTURE: file.pcx (t lines)
//   per object: OBJECT "name" / TEXTURE index|-1 / VERTICES v / "i: x y z"
//   (v lines) / TRIANGLES p or QUADS p / "i: a b c [d] colour SHADE name"
//   (p lines, vertex indexes local to the object) / for a textured object:
//   TEXTURE VERTICES q / "i: u v" / TEXTURE TRIANGLES p or TEXTURE QUADS p /
//   "i: a b c [d]" (the i-th line belongs to the object's i-th polygon).
// Every count and index of a file is checked: at most 500 vertices and 400
// polygons (the header's counts, which the objects must not exceed), at most
// 400 textures, 500 texture vertices per object, vertex and texture-vertex
// indexes inside their lists, texture indexes inside the texture list,
// finite coordinates; a file that breaks one is refused with a message.
#pragma once

#include <cstdint>

#include "core/Module.h"
#include "core/Services.h"

struct Actor;
struct PhysicsHooks;
struct WorldHooks;
struct Object3D;
struct ResRequest;

// ---- Life cycle ("Obj3DO"; save section: the header alone, tag "WaxB") ----
int Obj3DO_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Obj3DO_SysTerminate(void);
int Obj3DO_SysStartup(void);       // registers the '3DOF' handler
void Obj3DO_SysShutdown(void);
int Obj3DO_SysSave(SaveTransferFunc transfer);      // 0
int Obj3DO_SysRestore(SaveTransferFunc transfer);   // 0 when the header matches, else 1
int Obj3DO_Pause(void);            // 0, nothing
void Obj3DO_Resume(void);

// ---- Models ----
// Reads one model from an open text file; its handle (a movable block, the
// model's id), 0 on any failure (reported; nothing is kept).
MHANDLE Obj3DO_Load(MFILE file);
// Frees the model with its arrays and drops its textures' uses.
void Obj3DO_Free(MHANDLE model);
// Handler of '3DOF': load (1 when registered), free (1), size (1), else 0.
int Obj3DO_ResourceHandler(ResRequest* request);

// ---- Instances ----
struct Obj3DOInstance {
    uintptr_t ID;          // the instance's own address
    intptr_t model;        // '3DOF' data word; the instance holds one use
    float matrix[9];       // rotation, row by row; refilled by the renderer
    float pitchRate;
    float yawRate;
    float rollRate;
};

// One use of the model and a cleared instance; 0 when out of memory or the
// model is not a loaded '3DOF' resource.
Obj3DOInstance* Obj3DO_CreateInstance(intptr_t model);
void Obj3DO_FreeInstance(Obj3DOInstance* instance);   // drops the use, frees the record; 0 ignored
// Note the argument order yaw, pitch, roll.
void Obj3DO_GetSpin(const Obj3DOInstance* instance, float* yawRate, float* pitchRate, float* rollRate);
void Obj3DO_SetSpin(Obj3DOInstance* instance, float yawRate, float pitchRate, float rollRate);
// The same for an actor shown as a model (spin[0..2] = yaw, pitch, roll):
// get answers 1 with the rates, 0 for any other actor; set does nothing then.
int Obj3DO_GetActorSpin(Actor* actor, float spin[3]);
void Obj3DO_SetActorSpin(Actor* actor, float yawRate, float pitchRate, float rollRate);
float* Obj3DO_GetMatrix(Obj3DOInstance* instance);
// The saved state of one instance: u8 present (0: nothing follows), u8 name
// length and the model's name, nine f32 of the matrix, u32 yaw, pitch and
// roll rates (the floats' bits). 0, or 1 when the transfer failed.
int Obj3DO_SaveInstance(SaveTransferFunc transfer, Obj3DOInstance* instance);
// Reads it back into a new instance with its own use of the named model,
// loading it when needed. A model that cannot be loaded, or an instance that
// cannot be made, leaves *out 0 with a log line (the rest is still read).
// 0, or 1 when the transfer failed or the name is not a plain resource name.
int Obj3DO_RestoreInstance(SaveTransferFunc transfer, Obj3DOInstance** out);
// The world's restore seam: reads one saved instance into `instance` (the
// world made it from the model it restored), or reads and drops it when
// instance is 0. 0, or 1 when the transfer failed.
int obj3do_RestoreInto(SaveTransferFunc transfer, Obj3DOInstance* instance);
// The model module's entries of the world's instance hooks and of the
// physics hooks; the program's wiring calls them once at start-up.
void Obj3DO_FillWorldHooks(WorldHooks* hooks);
void Obj3DO_FillPhysicsHooks(PhysicsHooks* hooks);

// ---- Model actors ----
// Shows the actor as the named model: the model's use (hRep), an instance
// (pRepInstance) and representation 2. 0, or 1 (logged) when the model cannot
// be loaded or the name is not a plain resource name; the actor is unchanged then.
int Obj3DO_AttachModel(Actor* actor, const char* name);
// Frees the instance and drops the model's use; the actor shows nothing after.
void Obj3DO_DetachModel(Actor* actor);
// Registers the 3D model kind with the frame's object list (REP_3DO), when
// the renderer has one; called by Obj3DO_SysStartup. 0 registered, 1 not.
int obj3d_RegisterObjectKind(int on);
