// The script lexer: reads a script file line by line through the services
// table and hands out one token at a time (code, text, value).
//
// Blanks, tabs and newlines separate tokens; block comments nest and read as
// one blank. Token texts and string values keep at most 255 characters.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;

enum : int {
    CMM_TOK_NUMBER = 261,
    CMM_TOK_NAME = 263,
    CMM_TOK_STRING = 265,
    CMM_TOK_SIZEOF = 266,
    CMM_TOK_ARROW = 267, CMM_TOK_INC, CMM_TOK_DEC, CMM_TOK_SHL, CMM_TOK_SHR, CMM_TOK_LE, CMM_TOK_GE,
    CMM_TOK_EQ, CMM_TOK_NE, CMM_TOK_AND, CMM_TOK_OR, CMM_TOK_MULEQ, CMM_TOK_DIVEQ, CMM_TOK_MODEQ,
    CMM_TOK_ADDEQ, CMM_TOK_SUBEQ, CMM_TOK_SHLEQ, CMM_TOK_SHREQ, CMM_TOK_ANDEQ, CMM_TOK_XOREQ, CMM_TOK_OREQ,
    CMM_TOK_TYPEDEF = 289, CMM_TOK_EXTERN, CMM_TOK_STATIC, CMM_TOK_AUTO, CMM_TOK_REGISTER, CMM_TOK_CHAR,
    CMM_TOK_SHORT, CMM_TOK_INT, CMM_TOK_LONG, CMM_TOK_SIGNED, CMM_TOK_UNSIGNED, CMM_TOK_FLOAT,
    CMM_TOK_DOUBLE, CMM_TOK_CONST, CMM_TOK_VOLATILE, CMM_TOK_VOID, CMM_TOK_STRUCT, CMM_TOK_UNION,
    CMM_TOK_ENUM,
    CMM_TOK_CASE = 310, CMM_TOK_DEFAULT, CMM_TOK_IF, CMM_TOK_ELSE, CMM_TOK_SWITCH, CMM_TOK_WHILE, CMM_TOK_DO,
    CMM_TOK_FOR, CMM_TOK_GOTO, CMM_TOK_CONTINUE, CMM_TOK_BREAK, CMM_TOK_RETURN, CMM_TOK_SLEEP,
    CMM_TOK_EOF = 323,
    CMM_TOK_ERROR = 324,
};

enum : int { CMM_VALUE_INT = 0, CMM_VALUE_FLOAT = 1, CMM_VALUE_STRING = 2 };
enum : int { CMMLEX_TEXT_MAX = 255, CMMLEX_LINE_SIZE = 256, CMMLEX_EOF_CHAR = 0x7F };

// Life cycle ("CmmLex"): run by the Cmm module, which passes no descriptor.
int CmmLex_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void CmmLex_SysTerminate(void);
int CmmLex_SysStartup(void);
void CmmLex_SysShutdown(void);
int CmmLex_SysSave(SaveTransferFunc transfer);
int CmmLex_SysRestore(SaveTransferFunc transfer);
int CmmLex_SysPause(void);
void CmmLex_SysResume(void);

void CmmLex_Open(MFILE file);     // reads the first line and character
int CmmLex_NextToken(void);       // reads the next token; returns its code

int CmmLex_GetToken(void);        // the current token's code
const char* CmmLex_GetText(void); // its text
int CmmLex_GetValueKind(void);
int32_t CmmLex_GetInt(void);
float CmmLex_GetFloat(void);
const char* CmmLex_GetString(void);
int CmmLex_GetLineNumber(void);
const char* CmmLex_GetLine(void);  // the current line buffer
