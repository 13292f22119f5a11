#include "diag/message_output.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The categories switched on, one flag per character code, kept here rather
// than as a pointer to the caller's text: traces come from worker threads
// and from destructors that run while the program ends, after the text may
// be gone. Atomic, because a worker may ask while the main thread sets them.
std::array<std::atomic<bool>, 256> categoryOn{};
std::atomic<bool> everyCategoryOn{false};
MessageSink sink = nullptr;

void show(const char* caption, const char* text, MessageIcon icon) {
    if (sink)
        sink(caption, text, icon);
    else
        showMessageBox(caption, text, icon);
}

}  // namespace

void setDebugFlags(const char* flags) {
    for (std::atomic<bool>& on : categoryOn) on.store(false, std::memory_order_relaxed);
    bool every = false;
    for (const char* c = flags; c && *c; ++c) {
        if (*c == '+') every = true;
        categoryOn[static_cast<unsigned char>(*c)].store(true, std::memory_order_relaxed);
    }
    everyCategoryOn.store(every, std::memory_order_relaxed);
}

bool isDebugEnabled(char category) {
    if (everyCategoryOn.load(std::memory_order_relaxed)) return true;
    return category != '\0' && categoryOn[static_cast<unsigned char>(category)].load(std::memory_order_relaxed);
}

void debugOutput(char category, const char* format, ...) {
    if (!isDebugEnabled(category)) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (sink) {
        sink("Debug Output", text, MessageIcon::Warning);
        return;
    }
    // Verbatim: some traces build one line from several messages (a load's
    // progress dots, a download and its " finished"). One call per message,
    // so a message from a decoding thread never splits another.
    std::fputs(text, stderr);
}

namespace {

// The message whole, however long: a usage text of many options or an error
// naming a long path must not lose its last lines. A format the C library
// cannot expand gives nothing rather than a half-formatted text.
std::string formatWhole(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    return text;
}

// The "Error" box for both kinds of error.
void showError(const char* format, va_list args) {
    const std::string text = formatWhole(format, args);
    show("Error", text.c_str(), MessageIcon::Stop);
}

}  // namespace

void errorOutput(const char* format, ...) {
    va_list args;
    va_start(args, format);
    showError(format, args);
    va_end(args);
    std::exit(1);
}

void recoverableErrorOutput(const char* format, ...) {
    va_list args;
    va_start(args, format);
    showError(format, args);
    va_end(args);
}

void infoOutput(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatWhole(format, args);
    va_end(args);
    show("Info", text.c_str(), MessageIcon::Information);
}

void setMessageSinkForTesting(MessageSink newSink) { sink = newSink; }
