#pragma once
// Records the message boxes a test provokes instead of showing them.
#include <string>
#include <vector>

#include "diag/message_output.h"

struct CapturedMessage {
    std::string caption;
    std::string text;
    MessageIcon icon;
};

// While alive, every box goes into messages() instead of onto the screen.
// Also installs the debug category string `flags` (null: none) for its
// lifetime.
class CapturedMessages {
public:
    explicit CapturedMessages(const char* flags = nullptr);
    ~CapturedMessages();
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    const std::vector<CapturedMessage>& messages() const;
    // The texts of all boxes, joined in order.
    std::string joinedText() const;
    void clear();
};

// A message sink for the child of a death test, where a recorded box would
// be lost with the child: writes each box to standard error, at once, as
// "[caption|icon]text[end]" with the icon "Warning", "Stop" or
// "Information", so the parent can match the whole text.
void printBoxToStandardError(const char* caption, const char* text, MessageIcon icon);
