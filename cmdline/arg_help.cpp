#include "cmdline/arg_help.h"

#include <algorithm>

#include "cmdline/arg_text.h"
#include "cmdline/arg_types.h"

namespace {

// The record as a user types it: "-tile size", "-v", or "filename" for a
// positional record, whose label carries a blank meant to follow a tag.
std::string usageWords(const ArgSpec& record) {
    std::string words = record.tag ? record.tag : "";
    const char* label = argtypes::label(record);
    if (words.empty())
        while (argtext::isSpace(*label)) ++label;
    return words + label;
}

}  // namespace

std::string argHelpSynopsis(const ArgSpec* arg, int count) {
    std::string synopsis;
    if (!arg) return synopsis;
    for (int i = 0; i < count; ++i) {
        const std::string words = usageWords(arg[i]);
        if (words.empty()) continue;
        if (!synopsis.empty()) synopsis += ' ';
        synopsis += arg[i].defaultstr ? "[" + words + "]" : words;
    }
    return synopsis;
}

std::string argHelpOptions(const ArgSpec* arg, int count, const char* indent) {
    std::string lines;
    if (!arg) return lines;
    if (!indent) indent = "";
    size_t column = 0;
    for (int i = 0; i < count; ++i)
        if (arg[i].description) column = std::max(column, usageWords(arg[i]).size());
    for (int i = 0; i < count; ++i) {
        if (!arg[i].description) continue;
        std::string words = usageWords(arg[i]);
        words.resize(column + 2, ' ');
        // The table's descriptions start with tabs that line them up in the
        // error box's glossary; here the padding does that.
        const char* description = arg[i].description;
        while (argtext::isSpace(*description)) ++description;
        lines += indent + words + description;
        if (arg[i].defaultstr) lines += std::string(" (default: ") + arg[i].defaultstr + ")";
        lines += '\n';
    }
    return lines;
}
