#pragma once
// What a panorama's name stands for: "#NAME" is the picture NAME built into
// the program, anything else a file path. A file whose name happens to begin
// with '#' is still a file where no built-in picture has that name.
#include <string>

// True when `name` stands for a built-in picture: it begins with '#' and
// either a picture of that name (without the '#', in any case) is built in,
// or no file of that name exists, so that the missing built-in picture is
// what gets reported. False for a null name.
bool namesBuiltInPicture(const char* name);
