// The machine's memory from /proc/meminfo: the two figures the budgets need,
// from fixtures of the file's text (whole, cut, damaged), and from this
// machine against sysinfo(2).
#include <gtest/gtest.h>
#include <sys/sysinfo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/memory_info.h"

namespace {

// meminfo gives its sizes in kibibytes, so the expected byte counts are written as n * kB.
constexpr uint64_t kB = 1024;
// An empty optional: the expected value where a figure must not be reported.
const std::optional<uint64_t> kMissing;

// The head of a real file (Linux 6.1).
const char kWhole[] =
    "MemTotal:       16318048 kB\n"
    "MemFree:          972256 kB\n"
    "MemAvailable:    9731032 kB\n"
    "Buffers:          502804 kB\n"
    "Cached:          8434768 kB\n"
    "SwapCached:            0 kB\n"
    "HugePages_Total:       0\n"
    "Hugepagesize:       2048 kB\n";

// One fixture: the text handed to parseMemoryInfo and the two byte counts it should give, with
// kMissing where it must give none.
struct MeminfoCase {
    const char* label;
    std::string text;
    std::optional<uint64_t> total;
    std::optional<uint64_t> available;
};

// A figure is read only from a line whose label starts the line and is followed by a colon, a
// number and the unit kB. A label given twice leaves that figure missing. On the overflow edge,
// 18014398509481983 is 2^54 - 1, and times 1024 it gives 2^64 - 1024, which fits; 2^54 kB is 2^64
// bytes and does not. In the NUL case the 34-byte length spans the NUL, yet the MemAvailable after
// it is expected missing.
const MeminfoCase kCases[] = {
    {"whole file", kWhole, 16318048 * kB, 9731032 * kB},
    {"no line end at the end", "MemTotal: 100 kB\nMemAvailable: 50 kB", 100 * kB, 50 * kB},
    {"order does not matter", "MemAvailable: 7 kB\nMemTotal: 9 kB\n", 9 * kB, 7 * kB},
    {"kernel before 3.14: no MemAvailable", "MemTotal:  2048 kB\nMemFree:  1024 kB\nCached: 12 kB\n", 2048 * kB,
     kMissing},
    {"empty", "", kMissing, kMissing},
    {"zero is a figure", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", 0, 0},
    {"cut inside the number's unit", "MemTotal: 16318048 kB\nMemAvailable: 9731032 k", 16318048 * kB, kMissing},
    {"cut inside the number", "MemTotal: 16318048 kB\nMemAvailable: 97", 16318048 * kB, kMissing},
    {"no number", "MemTotal: kB\nMemAvailable:  \n", kMissing, kMissing},
    {"negative", "MemTotal: -5 kB\nMemAvailable: 5 kB\n", kMissing, 5 * kB},
    {"another unit", "MemTotal: 16 MB\nMemAvailable: 5 kB\n", kMissing, 5 * kB},
    {"garbage after the unit", "MemTotal: 16 kBx\nMemAvailable: 5 kB\n", kMissing, 5 * kB},
    {"garbage in the number", "MemTotal: 1x6 kB\nMemAvailable: 5 kB\n", kMissing, 5 * kB},
    {"label not at the line start", " MemTotal: 16 kB\nXMemAvailable: 5 kB\n", kMissing, kMissing},
    {"label without colon", "MemTotal 16 kB\nMemAvailable 5 kB\n", kMissing, kMissing},
    {"given twice", "MemTotal: 16 kB\nMemTotal: 17 kB\nMemAvailable: 5 kB\n", kMissing, 5 * kB},
    {"largest count that fits 64 bits of bytes", "MemTotal: 18014398509481983 kB\n", 18014398509481983ull * kB,
     kMissing},
    {"one more does not fit", "MemTotal: 18014398509481984 kB\n", kMissing, kMissing},
    {"far too many digits", "MemTotal: 99999999999999999999999999999 kB\n", kMissing, kMissing},
    {"a NUL inside the text", std::string("MemTotal: 8 kB\n\0MemAvailable: 4 kB\n", 34), 8 * kB, kMissing},
    {"binary garbage", std::string("\xff\xfe\0\n:kB MemTotal\n", 17), kMissing, kMissing},
};

TEST(ParseMemoryInfo, Fixtures) {
    for (const MeminfoCase& c : kCases) {
        SCOPED_TRACE(c.label);
        // A buffer of exactly the text's size, so a read past it is caught
        // by AddressSanitizer.
        const std::unique_ptr<char[]> copy(new char[c.text.size() + (c.text.empty() ? 1 : 0)]);
        c.text.copy(copy.get(), c.text.size());
        // The length passed is the text's own, with no terminating NUL, because copy writes none.
        const MemoryInfo info = parseMemoryInfo(copy.get(), c.text.size());
        EXPECT_EQ(info.totalBytes, c.total);
        EXPECT_EQ(info.availableBytes, c.available);
    }
}

// A null pointer with a nonzero length must give neither figure.
TEST(ParseMemoryInfo, NullText) {
    const MemoryInfo info = parseMemoryInfo(nullptr, 10);
    EXPECT_FALSE(info.totalBytes);
    EXPECT_FALSE(info.availableBytes);
}

// The kernel's own count of its memory, through another interface.
TEST(ReadMemoryInfo, ThisMachineAgreesWithSysinfo) {
    struct sysinfo system {};
    ASSERT_EQ(sysinfo(&system), 0);
    // sysinfo counts totalram in units of mem_unit bytes, so their product is the total in bytes,
    // which MemTotal must match exactly.
    const uint64_t total = static_cast<uint64_t>(system.totalram) * system.mem_unit;
    const MemoryInfo info = readMemoryInfo();
    ASSERT_TRUE(info.totalBytes);
    ASSERT_TRUE(info.availableBytes) << "a kernel since 3.14 tells MemAvailable";
    EXPECT_EQ(*info.totalBytes, total);
    // The available memory must be positive and no more than the total.
    EXPECT_GT(*info.availableBytes, 0u);
    EXPECT_LE(*info.availableBytes, *info.totalBytes);
}

}  // namespace
