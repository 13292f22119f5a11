#pragma once
// Millisecond clock.
#include <cstdint>

// Milliseconds of a monotonic clock since an unspecified start (normally the
// boot of the machine), as a 32-bit count that wraps: take differences modulo
// 2^32.
uint32_t tickCountMs();
