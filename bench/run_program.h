#pragma once
// Starting another program from the benchmark and waiting for it.
#include <string>
#include <vector>

// Runs `argv` (argv[0] a path, no shell) to its end; its standard output
// goes to `output` when that is given, else to this process's. Returns its
// exit code, or -1 when it could not be started or did not exit normally.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);
