#include <cstring>

#include "cmdline/arg_parser.h"
#include "cmdline/arg_text.h"

namespace {

struct BoolWord {
    const char* word;
    int value;
    size_t minimumLength;  // "O" alone could be OFF or ON, so those two need two letters
};

// Tried in this order; the first word the text begins is taken.
constexpr BoolWord kBoolWords[] = {
    {"FALSE", 0, 1}, {"NO", 0, 1}, {"OFF", 0, 2}, {"TRUE", 1, 1}, {"YES", 1, 1}, {"ON", 1, 2},
};

// The longest boolean word: a longer text cannot be any of them.
constexpr size_t kLongestBoolWord = 5;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the `length` characters of `text` are, ignoring case, the whole
// of `word` or a leading part of it.
bool isPrefixOf(const char* text, size_t length, const char* word) {
    if (length > std::strlen(word)) return false;
    for (size_t i = 0; i < length; ++i)
        if (upper(text[i]) != word[i]) return false;
    return true;
}

}  // namespace

int argParseChoice(const char* text, const char* const* words) {
    if (!text || !words) return -1;
    const char* rest = text + argtext::skipSpace(text, 0);
    const size_t length = std::strlen(rest);
    if (length == 0) return -1;
    int found = -1;
    for (int i = 0; words[i]; ++i) {
        const size_t wordLength = std::strlen(words[i]);
        if (length > wordLength) continue;
        bool same = true;
        for (size_t k = 0; k < length && same; ++k) same = lower(rest[k]) == words[i][k];
        if (!same) continue;
        // The whole word wins over another that it only begins.
        if (length == wordLength) return i;
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

int argParseBool(const char* text) {
    if (!text) return -1;
    const char* rest = text + argtext::skipSpace(text, 0);
    const size_t length = std::strlen(rest);
    // Trailing whitespace stays part of the text, so "yes " is no boolean.
    if (length == 0 || length > kLongestBoolWord) return -1;
    for (const BoolWord& entry : kBoolWords)
        if (length >= entry.minimumLength && isPrefixOf(rest, length, entry.word)) return entry.value;
    return -1;
}
