/*
 * Recursive descent over the lexer's single current token: CmmParse_Statement hands that token to
 * cmmparse_Body, which picks the statement form, passes conditions and right-hand sides to
 * CmmExpr_Factor and calls back into CmmParse_Statement for nested statements. A routine here
 * starts on the current token and leaves the first token it has not taken as the new current one.
 * A ';' is left standing for the enclosing list to pass. Errors go to CmmEng_Error and checking
 * goes on; the statement lists stop once CmmEng_IsAborted answers true.
 */
#include "world/CmmParse.h"

#include "world/CmmEng.h"
#include "world/CmmExpr.h"
#include "world/CmmLex.h"

// Nested statements and blocks recurse on the C++ stack, so the depth is capped here.
static const int cmmparse_maxDepth = 200;
static int cmmparse_depth;

// Has to list the same tokens as the cases of cmmparse_Body: a form missing here would be skipped
// as unexpected between statements.
static bool cmmparse_IsStart(int t)
{
    return t == '{' || t == CMM_TOK_NAME || t == CMM_TOK_IF || t == CMM_TOK_SWITCH || t == CMM_TOK_WHILE ||
           t == CMM_TOK_FOR || t == CMM_TOK_DO || t == CMM_TOK_SLEEP;
}

// An else counts as an end so that the enclosing if can pick it up. A case or default does not, so
// the last statement of a switch branch needs its ';' before the next label.
static bool cmmparse_IsEnd(int t)
{
    return t == '}' || t == ';' || t == CMM_TOK_ELSE || t == CMM_TOK_EOF;
}

// Reports an unexpected token and skips tokens until one satisfies stop (or
// the end of the file).
static void cmmparse_Skip(bool (*stop)(int))
{
    int t = CmmLex_GetToken();
    if (stop(t))
        return;
    // One error covers the whole run of skipped tokens. The end of the file stops the loop even
    // when stop does not accept it.
    CmmEng_Error(0, t == CMM_TOK_EOF ? "Unexpected end of file,\n" : "Unexpected token.\n");
    while (!stop(CmmLex_GetToken()) && CmmLex_GetToken() != CMM_TOK_EOF)
        CmmLex_NextToken();
}

static bool cmmparse_StartOrEnd(int t) { return cmmparse_IsStart(t) || cmmparse_IsEnd(t); }

static void cmmparse_SwitchBranch(void)
{
    bool isCase = CmmLex_GetToken() == CMM_TOK_CASE;
    CmmLex_NextToken();
    if (isCase) {
        bool sign = CmmLex_GetToken() == '+' || CmmLex_GetToken() == '-';
        if (sign)
            CmmLex_NextToken();
        int t = CmmLex_GetToken();
        // A constant is a number with an optional sign, or a string of exactly one character
        // without a sign: -5 and "A" pass, "AB" and -"A" are reported.
        bool oneChar = t == CMM_TOK_STRING && CmmLex_GetString()[0] && !CmmLex_GetString()[1];
        if (!(t == CMM_TOK_NUMBER || (oneChar && !sign)))
            CmmEng_Error(0, "CmmParse_SwitchBranch: Invalid constant value.\n");
        // The token standing for the constant is passed over either way.
        if (t != ':' && t != CMM_TOK_EOF && t != '}')
            CmmLex_NextToken();
    }
    if (CmmLex_GetToken() == ':')
        CmmLex_NextToken();
    else
        CmmEng_Error(0, "CmmParse_SwitchBranch: expecting a ':'.\n");
    // Statements run on until a token that cannot start one, such as the next case or the closing
    // '}', which cmmparse_Body then handles.
    for (;;) {
        while (CmmLex_GetToken() == ';')
            CmmLex_NextToken();
        int t = CmmLex_GetToken();
        if (CmmEng_IsAborted() || !cmmparse_IsStart(t))
            break;
        CmmParse_Statement();
    }
}

static void cmmparse_Body(void)
{
    switch (CmmLex_GetToken()) {
    case CMM_TOK_NAME:
        CmmLex_NextToken();
        if (CmmLex_GetToken() == '=')
            CmmLex_NextToken();
        else
            CmmEng_Error(0, "CmmParse_AssignStat: Missing '='.\n");
        CmmExpr_Factor();
        break;
    case CMM_TOK_IF:
        CmmLex_NextToken();
        CmmExpr_Factor();
        CmmParse_Statement();
        // Since the branch leaves its ';' standing, an else is taken when it follows directly, as
        // in "if (e) { ... } else".
        if (CmmLex_GetToken() == CMM_TOK_ELSE) {
            CmmLex_NextToken();
            CmmParse_Statement();
        }
        break;
    // A for has the same shape as a while here: one expression, then the body.
    case CMM_TOK_WHILE:
    case CMM_TOK_FOR:
        CmmLex_NextToken();
        CmmExpr_Factor();
        CmmParse_Statement();
        break;
    case CMM_TOK_DO:
        CmmLex_NextToken();
        CmmParse_Statement();
        // The statement leaves its ';' standing; "do s; while e" needs it passed.
        while (CmmLex_GetToken() == ';')
            CmmLex_NextToken();
        if (CmmLex_GetToken() == CMM_TOK_WHILE)
            CmmLex_NextToken();
        else
            CmmEng_Error(0, "CmmParse_DoStat: Missing 'while'.\n");
        CmmExpr_Factor();
        break;
    case CMM_TOK_SWITCH:
        CmmLex_NextToken();
        CmmExpr_Factor();
        if (CmmLex_GetToken() == '{')
            CmmLex_NextToken();
        else
            CmmEng_Error(0, "CmmParse_SwitchStat: Expecting '{'\n.");
        while (!CmmEng_IsAborted() &&
               (CmmLex_GetToken() == CMM_TOK_CASE || CmmLex_GetToken() == CMM_TOK_DEFAULT))
            cmmparse_SwitchBranch();
        if (CmmLex_GetToken() == '}')
            CmmLex_NextToken();
        else
            CmmEng_Error(0, "CmmParse_SwitchStat: Expecting '}'\n.");
        break;
    case CMM_TOK_SLEEP:
        CmmLex_NextToken();
        break;
    case '{':
        CmmParse_CompoundStat();
        break;
    // Takes no token. The '}' of an empty "{}" arrives here and is printed as <125>.
    default:
        CmmEng_GetServices()->errorPrint("CmmParse_Statement: Unrecognized statement <%d>.\n", CmmLex_GetToken());
        break;
    }
}

void CmmParse_Statement(void)
{
    // A refused statement consumes nothing, and the depth stays balanced because this return comes
    // before the increment.
    if (cmmparse_depth >= cmmparse_maxDepth) {
        CmmEng_Error(0, "CmmParse_Statement: Statements nested too deeply.\n");
        return;
    }
    ++cmmparse_depth;
    cmmparse_Body();
    --cmmparse_depth;
    cmmparse_Skip(cmmparse_StartOrEnd);
    // The skip stopped at a start or an end; a start means two statements without a separator.
    // This holds after a block too: "{ ... } x = 1" is reported.
    if (cmmparse_IsStart(CmmLex_GetToken()))
        CmmEng_Error(0, "CmmParse_Statement: Missing ';'.\n");
}

static bool cmmparse_StartOrClose(int t) { return cmmparse_IsStart(t) || t == '}'; }

void CmmParse_CompoundStat(void)
{
    CmmLex_NextToken();
    while (!CmmEng_IsAborted()) {
        CmmParse_Statement();
        while (CmmLex_GetToken() == ';')
            CmmLex_NextToken();
        if (CmmLex_GetToken() == '}') {
            CmmLex_NextToken();
            return;
        }
        // Neither ';' nor '}' followed, for instance a stray else: resume at the next statement or
        // the closing '}'. At the end of the file neither turns up and the missing '}' is reported
        // below.
        cmmparse_Skip(cmmparse_StartOrClose);
        int t = CmmLex_GetToken();
        if (cmmparse_IsStart(t))
            continue;
        if (t == '}') {
            CmmLex_NextToken();
            return;
        }
        CmmEng_Error(0, "CmmParse_CompoundStat: Expecting a '}'\n");
        return;
    }
}
