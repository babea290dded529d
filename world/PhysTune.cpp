#include "world/PhysTune.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "world/PhysPrivate.h"

const PhysicsParams PHYSICS_DEFAULT_PARAMS = {
    {240.0f, 0.0f, 240.0f},   // accel
    {80.0f, 120.0f, 80.0f},   // decel
    32.0f,                    // maxVel
    28.0f,                    // jumpVel
    3.5f,                     // stepHeight
    20.0f,                    // stepSpeed
    180.0f,                   // bodyYawRate
    120.0f,                   // headYawRate
    360.0f,                   // headYawLookBackRate
    240.0f,                   // headYawReturnRate
    90.0f,                    // pitchRate
    0.2f,                     // offGroundAbility
};

// Longest significant line: 128 characters, the rest of a longer line is
// dropped with a warning.
enum { PHYS_LINE_SIZE = 129 };

void PhysicsParams_Clear(PhysicsParams* params)
{
    float* words = reinterpret_cast<float*>(params);
    for (int i = 0; i < 15; ++i)
        words[i] = 0.0f;
}

// Reads the next significant line: blank lines and lines whose first
// non-blank character is "#" (or a carriage return) are skipped; the line end
// is cut off, leading blanks stay. 1 with a line in buffer, 0 at the end.
static int physics_ReadLine(ModuleServices* phs, MFILE file, char* buffer, int32_t size)
{
    for (;;) {
        if (!phs->fileGets(file, buffer, size)) {
            buffer[0] = 0;
            return 0;
        }
        size_t n = std::strlen(buffer);
        if (n > 0 && buffer[n - 1] == '\n') {
            buffer[--n] = 0;
        } else if (int32_t(n) == size - 1) {
            // The line did not fit: drop the rest of it.
            phs->warningPrint("physics_LoadPhysics: Line length exceeded %d characters, extra ignored\n",
                              int(size - 1));
            char rest[64];
            while (phs->fileGets(file, rest, int32_t(sizeof rest))) {
                size_t m = std::strlen(rest);
                if (m > 0 && rest[m - 1] == '\n')
                    break;
            }
        }
        if (n > 0 && buffer[n - 1] == '\r')
            buffer[--n] = 0;
        const char* p = buffer;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == 0 || *p == '#' || *p == '\r')
            continue;
        return 1;
    }
}

// Matches line against a format of literal characters, blanks (any run of
// blanks, also none) and "%f" fields (blanks, then a number), the way the
// C library's scanner does. Fills `count` floats when every field was read;
// a number that is not finite does not match.
static bool physics_Match(const char* line, const char* format, float* out, int count)
{
    const char* s = line;
    int stored = 0;
    for (const char* f = format; *f; ++f) {
        if (*f == ' ') {
            while (std::isspace(uint8_t(*s)))
                ++s;
        } else if (f[0] == '%' && f[1] == 'f') {
            ++f;
            while (std::isspace(uint8_t(*s)))
                ++s;
            char* end = nullptr;
            float value = std::strtof(s, &end);
            if (end == s || !std::isfinite(value) || stored >= count)
                return false;
            out[stored++] = value;
            s = end;
        } else {
            if (*s != *f)
                return false;
            ++s;
        }
    }
    return stored == count;
}

int Physics_ReadParams(MFILE file, PhysicsParams* params)
{
    ModuleServices* phs = physics_Services();
    std::memset(params, 0, sizeof *params);
    char line[PHYS_LINE_SIZE];
    physics_ReadLine(phs, file, line, PHYS_LINE_SIZE);
    // "PHYS %d.%d": the tag, any blanks, two decimal numbers around a dot.
    int major = 0, minor = 0;
    char* end = nullptr;
    bool tagged = std::strncmp(line, "PHYS", 4) == 0;
    if (tagged) {
        const char* p = line + 4;
        major = int(std::strtol(p, &end, 10));
        tagged = end != p && *end == '.';
        if (tagged) {
            p = end + 1;
            minor = int(std::strtol(p, &end, 10));
            tagged = end != p;
        }
    }
    if (!tagged) {
        phs->warningPrint("physics_LoadPhysics: Expecting 'PHYS (major#).(minor#)'\n");
        phs->warningPrint("got <%s>\n", line);
        return 1;
    }
    if (major != 1 || minor != 0) {
        phs->warningPrint("physics_LoadPhysics: Invalid version# <%d,%d> supported version is: <%d.%d>\n", major,
                          minor, 1, 0);
        return 1;
    }

    struct Keyword {
        const char* format;
        float* field;
        int count;
    };
    const Keyword keywords[] = {
        {"ACCEL X: %f Y: %f Z: %f", params->accel, 3},
        {"DECEL X: %f Y: %f Z: %f", params->decel, 3},
        {"MAX_VEL: %f", &params->maxVel, 1},
        {"JUMP_VEL: %f", &params->jumpVel, 1},
        {"STEP_HEIGHT: %f", &params->stepHeight, 1},
        {"STEP_SPEED: %f", &params->stepSpeed, 1},
        {"BODY_YAW_RATE: %f", &params->bodyYawRate, 1},
        {"HEAD_YAW_RATE: %f", &params->headYawRate, 1},
        {"HEAD_YAW_LOOK_BACK_RATE: %f", &params->headYawLookBackRate, 1},
        {"HEAD_YAW_RETURN_RATE: %f", &params->headYawReturnRate, 1},
        {"PITCH_RATE: %f", &params->pitchRate, 1},
        {"OFF_GROUND_ABILITY: %f", &params->offGroundAbility, 1},
    };
    while (physics_ReadLine(phs, file, line, PHYS_LINE_SIZE)) {
        bool known = false;
        for (const Keyword& k : keywords) {
            float values[3];
            if (physics_Match(line, k.format, values, k.count)) {
                std::memcpy(k.field, values, sizeof(float) * size_t(k.count));
                known = true;
                break;
            }
        }
        if (!known)
            phs->errorPrint("physics_LoadPhysics: Unrecognized line in .phy file <%s>\n", line);
    }
    return 0;
}

int physics_LoadPhysics(ResRequest* request)
{
    ModuleServices* phs = physics_Services();
    switch (request->op) {
    case RES_OP_LOAD: {
        MFILE file = request->name ? phs->fileOpen(request->name, "rt") : nullptr;
        if (!file) {
            phs->warningPrint("physics_LoadPhysics: Cannot open <%s>\n", request->name ? request->name : "");
            return 0;
        }
        MHANDLE block = phs->handleAlloc(uint32_t(sizeof(PhysicsParams)));
        if (!block) {
            phs->fileClose(file);
            return 0;
        }
        auto* params = static_cast<PhysicsParams*>(phs->handleLock(block));
        int bad = Physics_ReadParams(file, params);
        phs->handleUnlock(block);
        phs->fileClose(file);
        if (bad || Res_AddResource(request->type, request->name, reinterpret_cast<intptr_t>(block)) != 1) {
            phs->handleFree(block);
            return 0;
        }
        return 1;
    }
    case RES_OP_FREE:
        if (request->data)
            phs->handleFree(reinterpret_cast<MHANDLE>(request->data));
        return 1;
    case RES_OP_SIZE:
        // Every tuning block is allocated at exactly this size.
        request->result = request->data ? intptr_t(sizeof(PhysicsParams)) : 0;
        return 1;
    default:
        return 0;
    }
}

int Physics_GetTuning(const char* name, PhysicsParams* out)
{
    ModuleServices* phs = physics_Services();
    intptr_t data = name ? Res_Get(PHYSICS_RES_TYPE, name) : 0;
    if (!data) {
        *out = PHYSICS_DEFAULT_PARAMS;
        phs->warningPrint("Physics_GetTuning: No tuning <%s>, defaults used\n", name ? name : "");
        return 0;
    }
    auto block = reinterpret_cast<MHANDLE>(data);
    *out = *static_cast<const PhysicsParams*>(phs->handleLock(block));
    phs->handleUnlock(block);
    return 1;
}
