#pragma once
// The option part of a --help text, made from the same table the parser
// reads, so the help names exactly the options the program takes.
#include <string>

#include "cmdline/arg_parser.h"

// One line synopsis of the table's records: "[-tile size]" for an optional
// record, "-tile size" for a mandatory one, the label alone (its leading
// blanks dropped) for a positional record; records with neither tag nor label
// are left out. Empty for a null table.
std::string argHelpSynopsis(const ArgSpec* arg, int count);

// One line per described record: `indent` (null = ""), the tag and label
// padded to a common column, the description without its leading blanks and
// tabs, then " (default: X)" when the record has a default. Records without
// a description are left out. Empty for a null table.
std::string argHelpOptions(const ArgSpec* arg, int count, const char* indent);
