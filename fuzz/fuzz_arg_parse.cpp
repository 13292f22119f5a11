// Fuzzes the option parser. The first input byte chooses the table (the
// program's own option table, one record of every type, or records whose tags,
// label and defaults come from the input), the size of the caller's buffers
// and whether "dummy" leads the arguments; the rest is split at zero bytes
// into argument words. Every buffer is a heap block of exactly its declared
// size, so AddressSanitizer sees any write past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/option_table.h"
#include "cmdline/arg_parser.h"

namespace {

constexpr size_t kBufferSizes[] = {0, 1, 7, kArgTextBufferSize, 10000};

// Destinations for the records, each string one exactly `stringSize` bytes.
struct Destinations {
    explicit Destinations(size_t stringSize) : text(stringSize), name(128) {}
    // On the heap of its own, so a write past its last field, the panorama
    // name, runs into AddressSanitizer's guard.
    std::unique_ptr<OptionValues> program = std::make_unique<OptionValues>();
    int numbers[6] = {};
    double real = 0.0;
    std::vector<char> text;
    std::vector<char> name;
};

std::vector<ArgSpec> allTypesTable(Destinations& d) {
    return {
        {"-i", nullptr, ARG_INT, &d.numbers[0], "7", "\tan int", 0},
        {"-d", nullptr, ARG_DOUBLE, &d.real, "0.5", "\ta double", 0},
        {"-s", " name", ARG_STRING, d.text.data(), nullptr, "\ta string", d.text.size()},
        {"-b", nullptr, ARG_BOOL, &d.numbers[1], "no", "\ta bool", 0},
        {"-v", nullptr, ARG_FLAG, &d.numbers[2], "0", "\ta flag", 0},
        {"-m", "mode", ARG_FLAG, &d.numbers[3], "0", nullptr, 0},
        {nullptr, nullptr, ARG_INT, &d.numbers[4], "3", "\ta count", 0},
        {nullptr, nullptr, ARG_STRING, d.name.data(), nullptr, "\ta file", d.name.size()},
    };
}

// Five records of types 0 to 4; the first eleven words give their tags (an
// empty word: positional), the flag's label and the five defaults (an empty
// word: none). Those words are taken out of `words`.
std::vector<ArgSpec> inputTable(Destinations& d, std::vector<std::string>& words) {
    words.resize(words.size() < 11 ? 11 : words.size());
    auto text = [&](size_t i) { return words[i].empty() ? nullptr : words[i].c_str(); };
    std::vector<ArgSpec> table;
    void* values[5] = {&d.numbers[0], &d.real, d.text.data(), &d.numbers[1], &d.numbers[2]};
    for (int type = 0; type < 5; ++type)
        table.push_back({text(type), type == ARG_FLAG ? text(5) : nullptr, type, values[type], text(6 + type),
                         "\tdescribed", type == ARG_STRING ? d.text.size() : 0});
    return table;
}

void requireTerminated(const std::vector<char>& buffer) {
    if (!buffer.empty() && !std::memchr(buffer.data(), '\0', buffer.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t control = data[0];
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);

    const size_t bufferSize = kBufferSizes[(control >> 3) % 5];
    Destinations destinations(1 + (control >> 6) * 5);
    const int mode = control & 3;
    // The table's texts must outlive the parse, so its words are kept apart.
    std::vector<std::string> tableWords;
    std::vector<ArgSpec> table;
    if (mode == 2) {
        tableWords = words;
        table = inputTable(destinations, tableWords);
        words.erase(words.begin(), words.begin() + (words.size() < 11 ? words.size() : 11));
    } else {
        table = mode == 1 ? allTypesTable(destinations) : makeOptionTable(*destinations.program);
    }

    std::vector<std::vector<char>> storage;
    if (control & 4) storage.push_back({'d', 'u', 'm', 'm', 'y', '\0'});
    for (const std::string& w : words) storage.emplace_back(w.c_str(), w.c_str() + w.size() + 1);
    std::vector<char*> argv;
    for (std::vector<char>& entry : storage) argv.push_back(entry.data());
    argv.push_back(nullptr);

    std::vector<char> cmdline(bufferSize);
    std::vector<char> message(bufferSize);
    std::vector<char> marker(bufferSize);
    const int count = static_cast<int>(table.size());
    const int result = argParse(static_cast<int>(storage.size()), argv.data(), table.data(), count, cmdline.data(),
                                message.data(), marker.data(), bufferSize);
    if (result != 0 && result != 1) std::abort();
    requireTerminated(cmdline);
    requireTerminated(message);
    requireTerminated(marker);
    if (result == 1 && bufferSize > 0 && (message[0] != '\0' || marker[0] != '\0')) std::abort();
    requireTerminated(destinations.text);
    requireTerminated(destinations.name);
    if (!std::memchr(destinations.program->panoramaName, '\0', sizeof destinations.program->panoramaName)) std::abort();

    if (std::strlen(argSyntax(table.data(), count)) >= 200) std::abort();
    if (std::strlen(argGlossary(table.data(), count, "   ")) >= 3000) std::abort();
    return 0;
}
