#pragma once
// The command line's state, owned by app/startup.cpp, which fills it: the
// option values with their table, and the argument vectors built from the
// words. The shell's other state is grouped by concern: view_state.h,
// window_state.h, load_state.h, overlay_state.h.
#include <forward_list>
#include <string>
#include <vector>

#include "app/option_table.h"
#include "cmdline/arg_parser.h"

// The option values, and the option table built over them once.
extern OptionValues options;
extern std::vector<ArgSpec> optionTable;

// One argument vector built by splitCommandLine: the words and the entries
// that point into them. GLUT and the parser keep pointers into it, so every
// vector ever built stays alive until exit.
struct ArgumentStorage {
    std::vector<std::string> words;
    std::vector<char*> entries;
};
extern std::forward_list<ArgumentStorage> argumentStore;
