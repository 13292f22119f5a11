/*
 * Builds the texts for "--help" and "--version" and answers those words. usageText gathers the
 * synopsis and option columns from the argument-help functions over optionTable plus two entries
 * that are only listed. It adds the extensions from kFileKinds, and one line per command and per
 * mouse entry through helpLine. answerHelpOrVersion looks through the words in order and acts on
 * the first help or version word, which ends the process. The build must define ORBISK_VERSION.
 */
#include "app/usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/command_table.h"
#include "app/mouse_help.h"
#include "app/program_options.h"
#include "app/startup.h"
#include "cmdline/arg_help.h"
#include "image/file_kinds.h"

#ifndef ORBISK_VERSION
#error "the build defines ORBISK_VERSION from the project's version"
#endif

namespace {

const char kProgram[] = "orbisk";

// The width of the help's first column, the keys or the mouse input.
constexpr size_t kInputColumn = 20;

std::string helpLine(std::string input, const char* action) {
    // Pads the input to kInputColumn so the actions line up; an input of 20 characters or more
    // gets just one space. For example, "q" becomes "q" plus 19 spaces, and a 25-character input
    // becomes 26 characters.
    input.resize(input.size() < kInputColumn ? kInputColumn : input.size() + 1, ' ');
    return "  " + input + action + "\n";
}

// Every extension of the kinds the viewer reads, as ".jpg .jpeg ...".
std::string extensionList() {
    std::string list;
    // Each kind's extension list ends at a null entry. Only the very first extension gets no
    // leading space, so "jpg" then "jpeg" give ".jpg .jpeg".
    for (int i = 0; i < kFileKindCount; ++i)
        for (const char* const* extension = kFileKinds[i].extensions; *extension; ++extension)
            list += (list.empty() ? "." : " .") + std::string(*extension);
    return list;
}

}  // namespace

std::string usageText() {
    // The help shows the default the parser would store.
    giveDefaultPanorama();
    const std::string synopsis = argHelpSynopsis(optionTable.data(), static_cast<int>(optionTable.size()));
    // The options help and version answer are listed with the table's own,
    // in the same columns; the parser never sees them.
    std::vector<ArgSpec> listed = optionTable;
    listed.push_back({"-h, --help", "", ARG_FLAG, nullptr, nullptr, "print this text and exit", 0});
    listed.push_back({"--version", "", ARG_FLAG, nullptr, nullptr, "print the program's name and version and exit", 0});
    std::string text = std::string("Usage: ") + kProgram + " " + synopsis + "\n" +
                       "       " + kProgram + " -h | --help | --version\n" +
                       "Look around in a panorama photograph: a cylinder or a photo sphere.\n"
                       "\n"
                       "Options:\n" +
                       argHelpOptions(listed.data(), static_cast<int>(listed.size()), "  ") +
                       "Yes/no values also take on/off, true/false and their leading parts, in any case;\n"
                       "-projection takes cylinder, sphere or a leading part of either.\n"
                       "\n"
                       "Files:\n"
                       "  JPEG, PNG, TIFF and uncompressed TGA panoramas; the first bytes choose\n"
                       "  the reader, else the last extension in any case\n"
                       "  (" + extensionList() + ");\n"
                       "  #NAME shows a picture built into the program (#Test.jpg).\n"
                       "  A picture whose photo-sphere metadata says equirectangular, or one twice\n"
                       "  as wide as high without such metadata, is a sphere; others are cylinders.\n"
                       "\n"
                       "Keys:\n";
    // The key column comes from keyNames for each command, so a command bound to several keys
    // shows them all in one column.
    for (int i = 0; i < kCommandCount; ++i) text += helpLine(keyNames(kCommands[i]), kCommands[i].help);
    text += "\nMouse:\n";
    for (int i = 0; i < kMouseHelpCount; ++i) text += helpLine(kMouseHelp[i].input, kMouseHelp[i].action);
    return text;
}

std::string versionText() { return std::string("Orbisk ") + ORBISK_VERSION + "\n"; }

void answerHelpOrVersion(int wordCount, const char* const* words) {
    for (int i = 0; i < wordCount; ++i) {
        const char* word = words[i];
        // Null entries are skipped rather than compared.
        if (!word) continue;
        std::string text;
        // Only whole words match, so "--helpme" or "-hv" is left to the option parser.
        if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0)
            text = usageText();
        else if (std::strcmp(word, "--version") == 0)
            text = versionText();
        else
            continue;
        // A full disk or a closed pipe must not pass for a printed answer.
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        // The flush is checked as well, since buffered output can fail only when it is flushed.
        std::exit(written && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
    }
}
