#include <cstring>

#include "cmdline/arg_parser.h"
#include "cmdline/arg_text.h"
#include "cmdline/arg_types.h"

namespace {

// The two usage texts live here between calls; the caller only reads them.
char syntaxText[argtext::kSyntaxSize];
char glossaryText[argtext::kGlossarySize];

// Appends `piece` to the terminated text in `buffer` of `size` bytes, cut to
// fit; `*used` is the text's length.
void append(char* buffer, size_t size, size_t* used, const char* piece) {
    const size_t length = std::strlen(piece);
    const size_t room = size - 1 - *used;
    const size_t kept = length < room ? length : room;
    std::memcpy(buffer + *used, piece, kept);
    *used += kept;
    buffer[*used] = '\0';
}

}  // namespace

const char* argSyntax(const ArgSpec* arg, int count) {
    size_t used = 0;
    syntaxText[0] = '\0';
    if (!arg) count = 0;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const char* tag = arg[i].tag ? arg[i].tag : "";
        const char* label = argtypes::label(arg[i]);
        if (tag[0] == '\0' && label[0] == '\0') continue;
        const bool optional = arg[i].defaultstr != nullptr;
        if (!first) append(syntaxText, sizeof syntaxText, &used, " ");
        if (optional) append(syntaxText, sizeof syntaxText, &used, "[");
        append(syntaxText, sizeof syntaxText, &used, tag);
        append(syntaxText, sizeof syntaxText, &used, label);
        if (optional) append(syntaxText, sizeof syntaxText, &used, "]");
        first = false;
    }
    return syntaxText;
}

const char* argGlossary(const ArgSpec* arg, int count, const char* indent) {
    size_t used = 0;
    glossaryText[0] = '\0';
    if (!arg) count = 0;
    if (!indent) indent = "";
    for (int i = 0; i < count; ++i) {
        if (!arg[i].description) continue;
        char line[argtext::kGlossaryLineSize];
        // An over-long line is cut but keeps its line end, so the next
        // record still starts a line of its own.
        argtext::formatText(line, sizeof line - 1, "%s%s%s%s", indent, arg[i].tag ? arg[i].tag : "",
                            argtypes::label(arg[i]), arg[i].description);
        size_t length = std::strlen(line);
        line[length++] = '\n';
        line[length] = '\0';
        // Whole lines only: a glossary that is full ends at a line end.
        if (used + length > sizeof glossaryText - 1) break;
        append(glossaryText, sizeof glossaryText, &used, line);
    }
    return glossaryText;
}
