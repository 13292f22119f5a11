#include "diag/message_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* debugFlags = nullptr;
MessageSink sink = nullptr;

void show(const char* caption, const char* text, MessageIcon icon) {
    if (sink)
        sink(caption, text, icon);
    else
        showMessageBox(caption, text, icon);
}

}  // namespace

void setDebugFlags(const char* flags) { debugFlags = flags; }

bool isDebugEnabled(char category) {
    if (!debugFlags) return false;
    return std::strchr(debugFlags, '+') != nullptr ||
           (category != '\0' && std::strchr(debugFlags, category) != nullptr);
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

// The "Error" box for both kinds of error, cut at 511 characters.
void showError(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    show("Error", text, MessageIcon::Stop);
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
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // The box shows the whole text, however long; a format the C library
    // cannot expand shows as nothing rather than as a half-formatted text.
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    show("Info", text.c_str(), MessageIcon::Information);
}

void setMessageSinkForTesting(MessageSink newSink) { sink = newSink; }
