// Physics tunings: the PHY text files that the player's control reads for
// its accelerations, speeds, step and turn rates. The physics module only
// loads them (resource type 'PHYS', one movable block holding one
// PhysicsParams); the player's control applies them.
//
// A PHY file: a first line "PHYS 1.0", then one keyword line per value:
//   ACCEL X: %f Y: %f Z: %f      DECEL X: %f Y: %f Z: %f
//   MAX_VEL: %f   JUMP_VEL: %f   STEP_HEIGHT: %f   STEP_SPEED: %f
//   BODY_YAW_RATE: %f   HEAD_YAW_RATE: %f   HEAD_YAW_LOOK_BACK_RATE: %f
//   HEAD_YAW_RETURN_RATE: %f   PITCH_RATE: %f   OFF_GROUND_ABILITY: %f
// Blank lines and lines whose first non-blank character is "#" are skipped.
// Values a file does not name stay 0; a repeated keyword's last value wins;
// an unknown line (or one whose value is not a finite number) is reported on
// the error printer and skipped.
#pragma once

#include <cstdint>

#include "core/Res.h"

constexpr uint32_t PHYSICS_RES_TYPE = ResType("PHYS");

struct PhysicsParams {
    float accel[3];                // x, y, z
    float decel[3];                // x, y, z
    float maxVel;
    float jumpVel;
    float stepHeight;
    float stepSpeed;
    float bodyYawRate;
    float headYawRate;
    float headYawLookBackRate;
    float headYawReturnRate;
    float pitchRate;
    float offGroundAbility;
};
static_assert(sizeof(PhysicsParams) == 16 * sizeof(float), "sixteen f32 words");

// The tuning every body has when its PHY file cannot be loaded; the same
// values as the game's "default.phy".
extern const PhysicsParams PHYSICS_DEFAULT_PARAMS;

// Clears the first fifteen words (OFF_GROUND_ABILITY keeps its value).
void PhysicsParams_Clear(PhysicsParams* params);

// Parses an open PHY file into params (cleared first). 0 on success; 1 when
// the first line is not "PHYS 1.0" (warning printed, params cleared).
int Physics_ReadParams(MFILE file, PhysicsParams* params);

// Resource handler of type 'PHYS'. Load (op 1): reads the named file into a
// new movable block and registers it with Res_AddResource; 1 done, 0 when the
// file cannot be opened (a warning names it) or is rejected. Free (op 2):
// frees the block, 1. Size (op 3): the block's size in result, 1. Other: 0.
int physics_LoadPhysics(ResRequest* request);

// The tuning of a PHY resource copied into out, counting no use. When the
// resource cannot be loaded, out gets PHYSICS_DEFAULT_PARAMS and a warning
// names the file; returns 1 when the file's values were used, 0 for defaults.
int Physics_GetTuning(const char* name, PhysicsParams* out);
