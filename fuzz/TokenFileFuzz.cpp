// Reads the input as a token file (or text) of a small grammar through the
// calls a level loader makes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Tokenize.h"
#include "platform/OsFile.h"

// Writes each input to a per-process file and parses it with a small grammar registered once under
// the LVT id. The loop peeks at the next token's id and fetches its values into variables of the
// matching types, until the parser reports -1 or the guard runs out. Parsing is ended before the
// file under it is closed.
static int quiet(const char*, ...)
{
    return 0;
}

namespace {
constexpr uint32_t LVT = 0x2E4C5654;
enum { T_LEVEL = 10, T_NAME, T_SECTOR, T_VERTEX, T_WALL, T_TAG, T_END };
// An entry's format fixes what the switch below must pass to Tokenize_GetToken: %hd needs a short,
// %lf a double and %f a float. Change both together.
const TokenDef grammar[] = {
    {T_LEVEL, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, "LEVEL %s"},
    {T_NAME, TOKEN_STATEMENT, TOKEN_LINK_NEXT, 0, "NAME %32s"},
    {T_SECTOR, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, "SECTOR %x"},
    {T_VERTEX, TOKEN_REPEAT, T_VERTEX, 1000, "VERTEX %f %f"},
    {T_WALL, TOKEN_REPEAT, T_WALL, 1000, "WALL %d %d %hd %lf"},
    {T_TAG, TOKEN_STATEMENT, TOKEN_LINK_NEXT, 1000, "TAG %c %u"},
    {T_END, TOKEN_STATEMENT, TOKEN_LINK_ERROR, 1000, "ENDSECTOR"},
    {-1, TOKEN_JUMP, T_SECTOR, 0, nullptr},
};
ModuleServices fuzz_services;
std::string fuzz_path;
}  // namespace

static void fuzz_Setup()
{
    Services_FillDefaults(&fuzz_services);
    fuzz_services.statusPrint = fuzz_services.messagePrint = fuzz_services.warningPrint = quiet;
    fuzz_services.errorPrint = fuzz_services.debugPrint = quiet;
    Tokenize_SysInitialize(&fuzz_services, nullptr);
    Tokenize_RegisterParser(LVT, grammar, int32_t(sizeof grammar / sizeof grammar[0]));
    fuzz_path = "/tmp/mr_fuzz_token_" + std::to_string(getpid()) + ".lvb";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (fuzz_Setup(), true);
    (void)ready;
    OsFile* f = OsFile_Open(fuzz_path.c_str(), "wb");
    if (!f)
        return 0;
    OsFile_Write(f, data, int32_t(size));
    OsFile_Close(f);

    MFILE file = fuzz_services.fileOpen(fuzz_path.c_str(), "rb");
    TokenState* s = Tokenize_BeginParsing(file, LVT);
    if (s) {
        char text[256];
        // Holds the 32 characters that %32s allows and the terminator.
        char name[33];
        int a, b;
        short c;
        double d;
        float x, z;
        char ch;
        unsigned u;
        // The guard bounds the work for one input at 100000 tokens, even if the grammar's closing
        // jump back to T_SECTOR keeps the parse going.
        for (int32_t id, guard = 0; (id = Tokenize_PeekToken(s)) != -1 && guard < 100000; ++guard) {
            switch (id) {
            case T_LEVEL: Tokenize_GetToken(s, id, text); break;
            case T_NAME: Tokenize_GetToken(s, id, name); break;
            case T_SECTOR: Tokenize_GetToken(s, id, &a); break;
            case T_VERTEX: Tokenize_GetToken(s, id, &x, &z); break;
            case T_WALL: Tokenize_GetToken(s, id, &a, &b, &c, &d); break;
            case T_TAG: Tokenize_GetToken(s, id, &ch, &u); break;
            case T_END: Tokenize_GetToken(s, id); break;
            // An id without a case is skipped, so that the loop moves on instead of peeking at the
            // same token again.
            default: Tokenize_SkipToken(s); break;
            }
        }
        Tokenize_EndParsing(s, nullptr);
    }
    fuzz_services.fileClose(file);
    return 0;
}
