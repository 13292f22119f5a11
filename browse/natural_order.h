#pragma once
// The order in which people expect numbered files: "pano2" before "pano10".
#include <string>

// True when `a` comes before `b`: runs of digits compare by their value
// (leading zeros aside, however long the run), everything else byte by byte
// with ASCII letters folded to lower case; names that are equal so far are
// ordered by their plain bytes, so only equal names are equivalent.
bool naturalLess(const std::string& a, const std::string& b);
