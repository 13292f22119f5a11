#pragma once
// The mouse in brief, as the help text and the about picture list it after
// the keys of the command table (app/command_table.h). A plain table with no
// dependencies, so the picture tool that draws the about picture at build
// time reads the same lines as --help.

// One line: what the user does with the mouse, and what it does.
struct MouseHelp {
    const char* input;
    const char* action;
};

// The lines, in the order they are listed.
extern const MouseHelp kMouseHelp[];
extern const int kMouseHelpCount;
