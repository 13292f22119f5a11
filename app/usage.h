#pragma once
// The answers to "--help" ("-h") and "--version": texts for standard output,
// given before any window exists, so they work without an X display.
#include <string>

// The help text: synopsis, the options of optionTable with their values and
// defaults, the file kinds the viewer opens, and the keys and mouse in brief.
// Gives the panorama record its default first, as processOptions does.
std::string usageText();

// The program's name and version, e.g. "Orbisk 1.0\n".
std::string versionText();

// When a word of the command line (the words after the program's name) is
// "-h", "--help" or "--version", writes the first such word's text to
// standard output and ends the process: exit code 0, or 1 when the text could
// not be written. Otherwise returns without doing anything.
void answerHelpOrVersion(int wordCount, const char* const* words);
