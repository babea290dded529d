/*
 * Fills a physics tuning from a named preset, formats it as keyword text and writes that to a
 * file. The command-line entry chains these steps: the preset must be found before its values are
 * used, and the write step formats the text before it opens the file. Exit status 2 stands for a
 * wrong argument count or an unknown preset, 1 for a failed write.
 */
#include "tools/PhyWriter.h"

#include <cstdio>

#include "platform/OsFile.h"

bool PhyWriter_Preset(const std::string& name, PhysicsParams* out)
{
    if (name == "default") {
        *out = PHYSICS_DEFAULT_PARAMS;
        return true;
    }
    if (name == "air") {
        // On land and in the air: the walking tuning, with half the control
        // off the ground.
        *out = PHYSICS_DEFAULT_PARAMS;
        out->offGroundAbility = 0.5f;
        return true;
    }
    if (name == "water") {
        // Swimming: slow, turns slower, vertical strokes, heavy drag.
        *out = PHYSICS_DEFAULT_PARAMS;
        // X and Z share one value and Y gets half of it. What is not set here, such as decel[1],
        // stepHeight and the head rates, keeps the default copied above.
        out->accel[0] = out->accel[2] = 120.0f;
        out->accel[1] = 60.0f;
        out->decel[0] = out->decel[2] = 20.0f;
        out->maxVel = 16.0f;
        out->jumpVel = 12.0f;
        out->stepSpeed = 10.0f;
        out->bodyYawRate = 120.0f;
        out->offGroundAbility = 1.0f;
        return true;
    }
    return false;
}

std::string PhyWriter_Text(const PhysicsParams& p)
{
    char buffer[1024];
    // The arguments must stay in the order of the keywords: six for the two vectors, then ten
    // single values. Nine significant digits tell any two floats apart, so 0.1f is written as
    // 0.100000001.
    std::snprintf(buffer, sizeof buffer,
                  "PHYS 1.0\n"
                  "# Physics tuning of the player's control\n"
                  "ACCEL X: %.9g Y: %.9g Z: %.9g\n"
                  "DECEL X: %.9g Y: %.9g Z: %.9g\n"
                  "MAX_VEL: %.9g\n"
                  "JUMP_VEL: %.9g\n"
                  "STEP_HEIGHT: %.9g\n"
                  "STEP_SPEED: %.9g\n"
                  "BODY_YAW_RATE: %.9g\n"
                  "HEAD_YAW_RATE: %.9g\n"
                  "HEAD_YAW_LOOK_BACK_RATE: %.9g\n"
                  "HEAD_YAW_RETURN_RATE: %.9g\n"
                  "PITCH_RATE: %.9g\n"
                  "OFF_GROUND_ABILITY: %.9g\n",
                  double(p.accel[0]), double(p.accel[1]), double(p.accel[2]), double(p.decel[0]),
                  double(p.decel[1]), double(p.decel[2]), double(p.maxVel), double(p.jumpVel),
                  double(p.stepHeight), double(p.stepSpeed), double(p.bodyYawRate), double(p.headYawRate),
                  double(p.headYawLookBackRate), double(p.headYawReturnRate), double(p.pitchRate),
                  double(p.offGroundAbility));
    return buffer;
}

bool PhyWriter_Write(const std::string& path, const PhysicsParams& params)
{
    std::string text = PhyWriter_Text(params);
    OsFile* f = OsFile_Open(path.c_str(), "wb");
    if (!f)
        return false;
    // A count short of the full text is a failure too; the result is held in ok so that the file
    // is closed either way.
    bool ok = OsFile_Write(f, text.data(), int32_t(text.size())) == int32_t(text.size());
    OsFile_Close(f);
    return ok;
}

int Mkphy_Main(int argc, char** argv)
{
    PhysicsParams params;
    if (argc != 3 || !PhyWriter_Preset(argv[1], &params)) {
        std::fprintf(stderr, "usage: mkphy air|water|default OUT\n");
        return 2;
    }
    if (!PhyWriter_Write(argv[2], params)) {
        std::fprintf(stderr, "mkphy: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
