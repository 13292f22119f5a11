/*
 * Collects message boxes into one process-wide vector: the constructor clears it and installs
 * record as the sink, the destructor removes the sink and the debug flags and clears it again, and
 * every accessor reads that same vector. printBoxToStandardError is a second sink that writes each
 * box to standard error at once.
 */
#include "tests/support/captured_messages.h"

#include <cstdio>

namespace {

std::vector<CapturedMessage>& store() {
    // It is a function-local static so that record, a plain function pointer with no context, can
    // reach it.
    static std::vector<CapturedMessage> messages;
    return messages;
}

void record(const char* caption, const char* text, MessageIcon icon) {
    store().push_back(CapturedMessage{caption, text, icon});
}

}  // namespace

CapturedMessages::CapturedMessages(const char* flags) {
    store().clear();
    setMessageSinkForTesting(record);
    setDebugFlags(flags);
}

CapturedMessages::~CapturedMessages() {
    setMessageSinkForTesting(nullptr);
    setDebugFlags(nullptr);
    store().clear();
}

const std::vector<CapturedMessage>& CapturedMessages::messages() const { return store(); }

std::string CapturedMessages::joinedText() const {
    std::string all;
    for (const auto& m : store()) all += m.text;
    return all;
}

void CapturedMessages::clear() { store().clear(); }

void printBoxToStandardError(const char* caption, const char* text, MessageIcon icon) {
    const char* iconName = icon == MessageIcon::Warning ? "Warning" : icon == MessageIcon::Stop ? "Stop" : "Information";
    std::fprintf(stderr, "[%s|%s]%s[end]", caption, iconName, text);
    std::fflush(stderr);
}
