#pragma once
// Every message of the program goes through here: traces filtered by
// category go to standard error; "Error" (failures, most of which the
// program cannot go on from) and "Info" (what the user asked to see) are
// modal boxes.
//
// Trace categories: 'f' files, decoding and tile cutting; 'm' shell commands
// and mouse; 't' tile textures; 'v' viewer projection.

#include "platform/message_box.h"

#if defined(__GNUC__)
#define ORBISK_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ORBISK_PRINTF(fmt, args)
#endif

// Installs the category string: each character enables that category, "+"
// enables all; null or empty disables all. The categories are copied: the
// text may go as soon as this returns. Main thread; the messages may come
// from any thread.
void setDebugFlags(const char* flags);

// True when a category string is installed and holds `category` or '+'.
bool isDebugEnabled(char category);

// When `category` is enabled, formats the message (printf rules, cut at 255
// characters) and writes it to standard error as it is, line ends included;
// with a test's sink installed, hands it to the sink as a "Debug Output" box
// with a warning icon instead. Otherwise does
// nothing and formats nothing.
void debugOutput(char category, const char* format, ...) ORBISK_PRINTF(2, 3);

// Formats the message whole, shows it in the "Error" box
// with a stop icon, then ends the process with exit code 1 through exit(), so
// static destructors run. Never returns.
[[noreturn]] void errorOutput(const char* format, ...) ORBISK_PRINTF(1, 2);

// As errorOutput, but returns once the box is closed: for a failure the
// program goes on from, such as a picture that cannot be opened while the
// user browses.
void recoverableErrorOutput(const char* format, ...) ORBISK_PRINTF(1, 2);

// Formats the message whole, shows it in the "Info" box with an information
// icon and returns once the box is closed.
void infoOutput(const char* format, ...) ORBISK_PRINTF(1, 2);

// Where the boxes and traces go. The default shows boxes with showMessageBox
// and writes traces to standard error; tests install a sink that records
// them all. Null restores the default.
using MessageSink = void (*)(const char* caption, const char* text, MessageIcon icon);
void setMessageSinkForTesting(MessageSink sink);
