/*
 * Turns a list of words into the argc, argv and three text buffers that argParse takes, and reads
 * the texts back into a ParseOutcome. ProgramOptions owns the program's option table over its own
 * values, so each test parses into a fresh set of fields.
 */
#include "parse_harness.h"

#include <cstring>

ProgramOptions::ProgramOptions() {
    fullscreen = borderType = textureFilter = requestedTileSize = textureMemoryMb = cacheMb = -1;
    std::strcpy(panoramaName, "untouched");
    // table points into records, so a copy would point into the source's records; copying is
    // deleted.
    records = makeOptionTable(*this);
    table = records.data();
    count = static_cast<int>(records.size());
}

ParseOutcome runParse(const std::vector<std::string>& words, ArgSpec* table, int count, size_t bufferSize) {
    std::vector<std::vector<char>> storage;
    // argv[0] is "dummy", so the words start at argv[1].
    storage.emplace_back(std::vector<char>{'d', 'u', 'm', 'm', 'y', '\0'});
    for (const std::string& word : words) {
        storage.emplace_back(word.begin(), word.end());
        storage.back().push_back('\0');
    }
    std::vector<char*> argv;
    for (std::vector<char>& entry : storage) argv.push_back(entry.data());
    // argv ends in a null pointer, and the count passed to argParse leaves it out.
    argv.push_back(nullptr);

    // None of the buffers is terminated beforehand, so each text read back ends at the terminator
    // argParse wrote within bufferSize bytes.
    std::vector<char> cmdline(bufferSize, 'Z');
    std::vector<char> message(bufferSize, 'Z');
    std::vector<char> marker(bufferSize, 'Z');
    ParseOutcome outcome;
    outcome.result = argParse(static_cast<int>(storage.size()), argv.data(), table, count, cmdline.data(),
                              message.data(), marker.data(), bufferSize);
    // A zero size leaves no byte for a terminator, so all three texts stay empty.
    if (bufferSize > 0) {
        outcome.cmdline = cmdline.data();
        outcome.message = message.data();
        outcome.marker = marker.data();
    }
    return outcome;
}

// markerAt(3, 2) gives "   ^^".
std::string markerAt(size_t column, size_t carets) { return std::string(column, ' ') + std::string(carets, '^'); }
