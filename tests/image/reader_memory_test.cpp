// What the readers do about memory: a picture that cannot be allocated is
// refused as OutOfMemory (the reader shows nothing and goes on living), and a
// header that promises more than its source holds is refused before anything
// is allocated for it. Each
// case runs in a death-test child whose address space is limited, so that a
// large allocation fails there and nowhere else.
#include <gtest/gtest.h>

#include "image/jpeg_reader.h"
#include "image/tga_reader.h"
#include "tests/image/image_fixtures.h"

// Allocations made to fail: tests/support/sanitizer_options.cpp lets the
// sanitizers' allocators return null.
namespace {

constexpr long long kHeadroom = 256LL << 20;

// 20000 x 20000 pixels: 1.2 GB for three components, 1.6 GB for four, both
// within a signed 32-bit count and well beyond the headroom.
constexpr int kSide = 20000;

Bytes bigJpeg() {
    JpegOptions o;
    o.width = o.height = 16;
    Bytes file = makeJpeg(o, testPixels(16, 16, 3));
    patchJpegSize(file, kSide, kSide);
    return file;
}

Bytes bigTga() {
    TgaHeader h;
    h.width = h.height = kSide;
    h.depth = 32;
    return makeTga(h, Bytes(4096, 0x80));
}

// Exit code of a child that read with `reader`: 0 when it was refused as
// OutOfMemory with the box's text as its reason, 2 otherwise.
int exitCodeForOutOfMemory(ImageReader& reader, DataSource& source) {
    ReadFailure failure;
    const bool read = reader.read(source, &failure) != nullptr;
    return !read && failure.kind == ReadFailureKind::OutOfMemory && failure.reason == "not enough Memory!" ? 0 : 2;
}

TEST(ReaderMemoryDeathTest, JpegThatCannotBeAllocatedIsRefusedQuietly) {
    // Only a source that does not know its length gets this far with these
    // sizes (tests/image/absurd_sizes_test.cpp); a file that really fills
    // the picture is the other way there.
    const Bytes file = bigJpeg();
    EXPECT_EXIT(
        {
            sendMessagesToStderr();
            limitAddressSpace(kHeadroom);
            UnsizedDataSource source("big.jpg", file);
            JpegReader reader;
            std::exit(exitCodeForOutOfMemory(reader, source));
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(ReaderMemoryDeathTest, JpegThatFillsAPictureTooLargeForMemoryIsRefusedQuietly) {
    // 20000 x 20000 grey: 400 MB from a file of 1.6 MB.
    const Bytes file = flatGreyJpeg(kSide, kSide);
    EXPECT_EXIT(
        {
            sendMessagesToStderr();
            limitAddressSpace(kHeadroom);
            MemoryDataSource source("big.jpg", file.data(), file.size());
            JpegReader reader;
            std::exit(exitCodeForOutOfMemory(reader, source));
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(ReaderMemoryDeathTest, TgaThatCannotBeAllocatedIsRefusedQuietly) {
    // Only a source that does not know its length gets this far: the
    // header's promise cannot be checked against the bytes there are.
    const Bytes file = bigTga();
    EXPECT_EXIT(
        {
            sendMessagesToStderr();
            limitAddressSpace(kHeadroom);
            UnsizedDataSource source("big.tga", file);
            TgaReader reader;
            std::exit(exitCodeForOutOfMemory(reader, source));
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(ReaderMemoryDeathTest, TgaPromisingMoreThanItsSourceHoldsIsRefusedBeforeAllocating) {
    const Bytes file = bigTga();
    EXPECT_EXIT(
        {
            sendMessagesToStderr();
            limitAddressSpace(kHeadroom);
            MemoryDataSource source("big.tga", file.data(), file.size());
            std::exit(TgaReader().read(source) ? 2 : 0);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(ReaderMemoryDeathTest, TgaFileIsCheckedAgainstItsLength) {
    TempFile file("big.tga", bigTga());
    EXPECT_EXIT(
        {
            sendMessagesToStderr();
            limitAddressSpace(kHeadroom);
            FileDataSource source(file.path());
            std::exit(TgaReader().read(source) ? 2 : 0);
        },
        testing::ExitedWithCode(0), "^$");
}

}  // namespace
