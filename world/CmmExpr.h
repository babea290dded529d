// The script compiler's expression checker: relational, additive and
// multiplicative levels over factors (numbers, names, strings, parenthesised
// expressions, any number of "!" in front). Errors go through CmmEng_Error;
// every loop stops once the compile is aborted.
#pragma once

// Parses one expression from the current token on.
void CmmExpr_Factor(void);
