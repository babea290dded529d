// The tokenizer: line-oriented texts (level and object files) turned into a
// stream of tokens by a grammar a client registers under a 32-bit parser id,
// read either from the text itself or from a pre-built token file through
// the same calls. A running checksum covers all token data read.
//
// Token file: u32 0, the parser id's four characters in reading order, then
// tokens: u32 id, u8 n, n arguments by the size codes of the rule's pattern
// (2: u16, 4: u32 or float, 8: double, 0xFD %c and 0xFE %s: characters with
// their terminating zero). All little-endian.
//
// Patterns use scanf conversions whose storage size is known: %d %i %u %x %X
// %o (int; with h: short), %e %f %g %E %G (float; with l: double), %c (one
// char), %s and %[...] (a char buffer of width + 1 bytes, 256 without a
// width; widths above 255 count as 255). Other conversions, "*" and more than
// 32 conversions are refused at registration.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;

enum : int32_t {
    TOKEN_REPEAT = 1,      // repeated item
    TOKEN_STATEMENT = 2,
    TOKEN_JUMP = 3,
    TOKEN_ERROR = 4,
    TOKEN_END = 5,
    TOKEN_LINK_ERROR = -1, // go to the syntax error
    TOKEN_LINK_NEXT = -2,  // go on with the next rule
};

struct TokenDef {
    int32_t tokenId;       // written into the stream; -1 for rules without tokens
    int32_t kind;          // TOKEN_REPEAT .. TOKEN_END; others are skipped
    int32_t link;          // token id of the rule to continue with, or a TOKEN_LINK_ value
    int32_t minimum;       // arguments a line must yield when it does not yield all
    const char* pattern;   // "SECTOR %x"; 0 for jumps, errors and ends
};

struct TokenRule {
    int32_t tokenId;
    int32_t kind;
    int32_t link;          // rule index, or -1
    int32_t keywordLength;
    int32_t minimum;
    int32_t argCount;
    const char* pattern;   // as given, leading blanks skipped
    const char* scan;      // the pattern with every string conversion bounded
    const uint8_t* sizes;  // one size code per argument
    const uint8_t* widths; // per argument: a string's width (its buffer holds width + 1)
};

struct TokenParser;

enum : uint32_t { TOKEN_BUFFER = 4096 };

struct TokenState {
    MFILE file;            // the caller's
    int text;              // 1: the file is text
    uint32_t parserId;
    TokenParser* parser;
    int32_t rule;          // text: the rule to try next
    int pending;           // the next token has been looked at, not consumed
    uint32_t checksum;     // starts as the parser id
    uint32_t fill;         // buffer bytes valid
    uint32_t position;     // next token in the buffer
    int lastFull;          // the last file read filled what it asked for
    int broken;            // the data ended in a bad token: nothing more is read
    uint8_t buffer[TOKEN_BUFFER];
};

// Life cycle ("Tokenize"): Initialize and Terminate only.
int Tokenize_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Tokenize_SysTerminate(void);
int Tokenize_IsInitialised(void);   // 1 from Tokenize_SysInitialize to Tokenize_SysTerminate

int Tokenize_RegisterParser(uint32_t parserId, const TokenDef* defs, int32_t count);  // 0 ok, 1 failure
int Tokenize_UnregisterParser(uint32_t parserId);                                     // 0 ok, 1 no such parser
// Writes the token file of a text file (both opened by the caller). 0 ok, 1 error.
int Tokenize_TokenizeFile(uint32_t parserId, MFILE textFile, MFILE tokenFile);

// Starts reading a token file or the text; 0 on failure (a token file of
// another grammar is left where it was).
TokenState* Tokenize_BeginParsing(MFILE file, uint32_t parserId);
int32_t Tokenize_PeekToken(TokenState* state);            // next token id, -1 at the end
// When the next token is expectedId: stores its arguments through the
// pointers (one per argument, in pattern order), consumes it and returns
// its argument count; otherwise 0 and the token stays.
int Tokenize_GetToken(TokenState* state, int32_t expectedId, ...);
void Tokenize_SkipToken(TokenState* state);
int Tokenize_ReadToken(TokenState* state, int32_t expectedId, ...);  // stores, does not consume
int Tokenize_EndParsing(TokenState* state, uint32_t* checksum);       // frees the state; 0
