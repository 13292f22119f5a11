#pragma once
// The keys and the mouse in brief, as the help text and the about picture
// list them. A plain table with no dependencies, so the picture tool that
// draws the about picture at build time reads the same lines as --help.

// One line: what the user does, and what it does.
struct InputHelp {
    const char* input;
    const char* action;
};

// The lines, in the order they are listed.
extern const InputHelp kInputHelp[];
extern const int kInputHelpCount;
