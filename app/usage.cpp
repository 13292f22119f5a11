#include "app/usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "app/input_help.h"
#include "app/startup.h"
#include "cmdline/arg_help.h"

#ifndef ORBISK_VERSION
#error "the build defines ORBISK_VERSION from the project's version"
#endif

namespace {

const char kProgram[] = "orbisk";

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
                       "Look around in a cylindrical 360-degree panorama photograph.\n"
                       "\n"
                       "Options:\n" +
                       argHelpOptions(listed.data(), static_cast<int>(listed.size()), "  ") +
                       "Yes/no values also take on/off, true/false and their leading parts, in any case.\n"
                       "\n"
                       "Files:\n"
                       "  JPEG, PNG, TIFF and uncompressed TGA panoramas, 360 degrees around; the\n"
                       "  first bytes choose the reader, else the last extension in any case\n"
                       "  (.jpg .jpeg .jpe .jfif .png .tif .tiff .tga .targa);\n"
                       "  #NAME shows a picture built into the program (#Test.jpg).\n"
                       "\n"
                       "Keys and mouse:\n";
    for (int i = 0; i < kInputHelpCount; ++i) {
        const InputHelp& line = kInputHelp[i];
        std::string input = line.input;
        input.resize(20, ' ');
        text += "  " + input + line.action + "\n";
    }
    return text;
}

std::string versionText() { return std::string("Orbisk ") + ORBISK_VERSION + "\n"; }

void answerHelpOrVersion(int wordCount, const char* const* words) {
    for (int i = 0; i < wordCount; ++i) {
        const char* word = words[i];
        if (!word) continue;
        std::string text;
        if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0)
            text = usageText();
        else if (std::strcmp(word, "--version") == 0)
            text = versionText();
        else
            continue;
        // A full disk or a closed pipe must not pass for a printed answer.
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        std::exit(written && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
    }
}
