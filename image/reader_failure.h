#pragma once
// What the readers do when they cannot go on at all.
#include <cstdlib>

// Ends the program with exit code 1, as the readers do for an unsupported
// TGA depth or a picture that cannot be allocated. Fuzzing builds return
// instead, so the fuzzer goes on; the reader then gives no image.
inline void endProgramOnReaderFailure() {
#ifndef ORBISK_FUZZING
    std::exit(1);
#endif
}
