#pragma once
// The plain-text X CLIPBOARD selection.

enum class ClipboardResult {
    Ok,        // the text is on the clipboard
    Refused,   // the clipboard could not take the text (no owner could be started)
};

// Puts `text` on the CLIPBOARD selection. A background selection owner keeps
// serving it after this program has exited, until another program takes the
// clipboard over. The caller keeps `text`.
ClipboardResult copyTextToClipboard(const char* text);
