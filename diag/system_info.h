#pragma once
// The system-information report: operating system, OpenGL driver strings,
// largest texture and colour depths, with "\r\n" line ends.
#include <cstddef>

#include "platform/system_name.h"

// Longest report, in characters without the terminator; a longer one is cut.
constexpr size_t kSystemInfoMaxLength = 1023;

// The operating-system line, e.g. "Linux 6.1 (Build 0)", in a static buffer
// that every call overwrites; null when the system cannot be asked.
const char* osVersionText();

// The operating-system line for `system` into `out` (at most `capacity`
// bytes with the terminator): "%s %d.%d (Build %d)".
void formatOsVersion(const SystemName& system, char* out, size_t capacity);

// The values the report is made of.
struct SystemInfoFields {
    const char* os;
    const char* vendor;
    const char* renderer;
    const char* version;
    const char* extensions;
    int maxTextureSize;
    int desktopDepth;
    int red, green, blue, alpha, depth, stencil, accumRed, accumGreen, accumBlue, accumAlpha;
};

// Lays the report out into `out` (`capacity` bytes with the terminator),
// cut after kSystemInfoMaxLength characters. Every text field must be set.
void formatSystemInfo(const SystemInfoFields& fields, char* out, size_t capacity);

// Builds the report of this machine into `out` from the current OpenGL
// context and the X display. Returns false, leaving `out` untouched, when the
// operating-system line or a driver string is missing.
bool buildSystemInfo(char* out, size_t capacity);

// Puts `text` on the clipboard; when that fails, says so in the "Error" box
// "Error: Could not copy data to clipboard." and returns once it is closed:
// the viewer goes on without the copy.
void copyToClipboard(const char* text);
