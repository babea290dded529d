// The script compiler's statement checker: assignments, if/else, while, for,
// do/while, switch with case and default branches, sleep and compound
// statements, with resynchronisation on statement starts and ends. It checks
// syntax only and builds nothing.
#pragma once

void CmmParse_Statement(void);       // one statement from the current token on
void CmmParse_CompoundStat(void);    // a compound statement from its "{"
