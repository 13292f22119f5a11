#include "parse_harness.h"

ProgramOptions::ProgramOptions()
    : table{
          {"-full", " yes|no", ARG_BOOL, &fullscreen, "no", "\t\t use Fullscreen", 0},
          {"-border", " type", ARG_INT, &borderType, "1", "\t\t 0=no Border, 1=SW-Border, 2=HW-Border", 0},
          {"-filter", " on|off", ARG_BOOL, &textureFilter, "on", "\t use bilinear Texturefiltering", 0},
          {"-tile", " size", ARG_INT, &requestedTileSize, "256", "\t\t Size of Texturetiles", 0},
          {nullptr, " filename", ARG_STRING, panoramaName, nullptr, "\t\t Panorama to show", sizeof panoramaName},
      } {}

ParseOutcome runParse(const std::vector<std::string>& words, ArgSpec* table, int count, size_t bufferSize) {
    std::vector<std::vector<char>> storage;
    storage.emplace_back(std::vector<char>{'d', 'u', 'm', 'm', 'y', '\0'});
    for (const std::string& word : words) {
        storage.emplace_back(word.begin(), word.end());
        storage.back().push_back('\0');
    }
    std::vector<char*> argv;
    for (std::vector<char>& entry : storage) argv.push_back(entry.data());
    argv.push_back(nullptr);

    std::vector<char> cmdline(bufferSize, 'Z');
    std::vector<char> message(bufferSize, 'Z');
    std::vector<char> marker(bufferSize, 'Z');
    ParseOutcome outcome;
    outcome.result = argParse(static_cast<int>(storage.size()), argv.data(), table, count, cmdline.data(),
                              message.data(), marker.data(), bufferSize);
    if (bufferSize > 0) {
        outcome.cmdline = cmdline.data();
        outcome.message = message.data();
        outcome.marker = marker.data();
    }
    return outcome;
}

std::string markerAt(size_t column, size_t carets) { return std::string(column, ' ') + std::string(carets, '^'); }
