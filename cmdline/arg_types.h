#pragma once
// The five value types of the option table: their display names, the label a
// record shows, and the reading of numbers shared by defaults and arguments.
#include "cmdline/arg_parser.h"

namespace argtypes {

// True for the type codes ARG_INT to ARG_FLAG.
bool isKnownType(int type);

// The record's label: its argname, else the display name of its type
// ("<int>", "<double>", "<string>", "<bool>", "" for a flag and for an
// unknown type). Never null; points into the record or to a literal.
const char* label(const ArgSpec& record);

// Reads an int with automatic base (sign, then 0x hex, 0 octal or decimal)
// from the start of `text`, whitespace in front allowed as strtol allows it.
// Returns false when no digits were read or the number does not fit an int;
// otherwise stores it and sets `*end` one past its last character.
bool readInt(const char* text, const char** end, int* value);

// Reads a double as strtod does. Returns false when nothing was read or the
// number is out of range (overflow or underflow); otherwise stores it and
// sets `*end` one past its last character.
bool readDouble(const char* text, const char** end, double* value);

}  // namespace argtypes
