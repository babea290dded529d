/*
 * Checks expression syntax by recursive descent and builds neither a tree nor a value. Each level
 * calls the next tighter one, from relational through additive and multiplicative to primary, and
 * a parenthesis leads back to the top. The levels share the lexer's current token, and each leaves
 * it on the first token it did not take.
 */
#include "world/CmmExpr.h"

#include "world/CmmEng.h"
#include "world/CmmLex.h"

// Nesting deeper than this is refused, so that a hostile script cannot run
// the checker's recursion off the stack.
static const int cmmexpr_maxDepth = 200;
// Counts the expressions now open: 199 nested parentheses pass, the 200th is refused.
static int cmmexpr_depth;

static bool cmmexpr_IsRelational(int t)
{
    return t == '>' || t == '<' || t == CMM_TOK_EQ || t == CMM_TOK_GE || t == CMM_TOK_LE || t == CMM_TOK_NE;
}

// || ranks with + and, below, && with *, both tighter than the comparisons: a < b && c groups as a
// < (b && c).
static bool cmmexpr_IsAdditive(int t) { return t == '+' || t == '-' || t == CMM_TOK_OR; }
static bool cmmexpr_IsMultiplicative(int t) { return t == '*' || t == '/' || t == '%' || t == CMM_TOK_AND; }

static void cmmexpr_Expression(void);

static void cmmexpr_Primary(void)
{
    while (CmmLex_GetToken() == '!')
        CmmLex_NextToken();
    int t = CmmLex_GetToken();
    if (t == CMM_TOK_NUMBER || t == CMM_TOK_NAME || t == CMM_TOK_STRING) {
        CmmLex_NextToken();
    } else if (t == '(') {
        CmmLex_NextToken();
        cmmexpr_Expression();
        if (CmmLex_GetToken() == ')')
            CmmLex_NextToken();
        else
            CmmEng_Error(0, "CmmExpr_Factor: missing ')'.\n");
    } else {
        // The offending token is not consumed; moving past it is left to the caller.
        CmmEng_Error(0, "CmmExpr_Factor: Illegal expression.\n");
    }
}

static void cmmexpr_Term(void)
{
    cmmexpr_Primary();
    while (!CmmEng_IsAborted() && cmmexpr_IsMultiplicative(CmmLex_GetToken())) {
        CmmLex_NextToken();
        cmmexpr_Primary();
    }
}

static void cmmexpr_Simple(void)
{
    if (CmmLex_GetToken() == '+' || CmmLex_GetToken() == '-')
        CmmLex_NextToken();
    cmmexpr_Term();
    while (!CmmEng_IsAborted() && cmmexpr_IsAdditive(CmmLex_GetToken())) {
        CmmLex_NextToken();
        cmmexpr_Term();
    }
}

static void cmmexpr_Expression(void)
{
    if (cmmexpr_depth >= cmmexpr_maxDepth) {
        CmmEng_Error(0, "CmmExpr_Factor: Expression nested too deeply.\n");
        return;
    }
    ++cmmexpr_depth;
    cmmexpr_Simple();
    while (!CmmEng_IsAborted() && cmmexpr_IsRelational(CmmLex_GetToken())) {
        CmmLex_NextToken();
        cmmexpr_Simple();
    }
    --cmmexpr_depth;
}

void CmmExpr_Factor(void)
{
    cmmexpr_Expression();
}
