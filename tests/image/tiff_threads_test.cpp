// TIFF files decoded on several threads, each through a libtiff handle of
// its own: the picture must be the one a single pass makes, byte for byte,
// and the pixels the file was written from (PIL's decode for JPEG-in-TIFF),
// whatever the thread count, held whole or taken row by row; a damaged
// strip or tile fails as in one pass; a stop ends every thread before the
// read returns.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "image/data_source.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/captured_messages.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr int kWidth = 97;
constexpr int kHeight = 61;

// Sample k of pixel (x, y) of every source picture, as the script below
// writes it too.
unsigned char sampleAt(int x, int y, int k) {
    return static_cast<unsigned char>((x * 7 + y * 5 + k * 70 + ((x ^ y) & 4) * 12) & 0xff);
}
// Palette entry i's component k (8 bits; the file holds it times 257).
unsigned char paletteAt(int i, int k) { return static_cast<unsigned char>((i * 37 + k * 11) & 0xff); }

// PIL writes the 8-bit sources and the 16-bit grey one (little-endian, so
// its high byte is sample 1); the 16-bit RGB one is a PPM for pnmtotiff
// (big-endian: the high byte of channel k is sample k).
const char kSourcesScript[] = R"(
import sys
from PIL import Image
w, h = int(sys.argv[1]), int(sys.argv[2])
def px(c): return bytes(((x*7+y*5+k*70+((x^y)&4)*12)&255) for y in range(h) for x in range(w) for k in range(c))
Image.frombytes('L', (w, h), px(1)).save('grey8.tif')
Image.frombytes('RGB', (w, h), px(3)).save('rgb8.tif')
Image.frombytes('RGBA', (w, h), px(4)).save('rgba8.tif')
p = Image.frombytes('P', (w, h), px(1))
p.putpalette([(i*37+k*11)&255 for i in range(256) for k in range(3)])
p.save('pal8.tif')
Image.frombytes('I;16', (w, h), px(2)).save('grey16.tif')
)";

// Runs `command` in a shell; true when it succeeded.
bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

struct Source {
    const char* name;  // its file is NAME.tif
    int components;    // of the picture the reader makes
    bool planes;       // to be stored in planes too (tiffcp does so for 8 bits only)
    bool jpeg;         // libtiff's JPEG codec takes it
};

const Source kSources[] = {
    {"grey8", 1, false, true}, {"grey16", 1, false, false}, {"rgb8", 3, true, true},
    {"rgb16", 3, false, false}, {"rgba8", 4, true, false},   {"pal8", 3, false, false},
};

// The picture each source file holds, rows from the top, as the reader
// gives it (16-bit samples by their high byte).
Bytes expectedPixels(const Source& source) {
    const std::string name = source.name;
    Bytes out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < source.components; ++k) {
                if (name == "pal8")
                    out.push_back(paletteAt(sampleAt(x, y, 0), k));
                else if (name == "grey16")
                    out.push_back(sampleAt(x, y, 1));
                else
                    out.push_back(sampleAt(x, y, k));
            }
    return out;
}

// The source pictures, written once for every test here.
class TiffThreadsFiles {
public:
    TiffThreadsFiles() : folder_("orbisk-tiffthreads") {
        for (const Source& s : kSources) folder_.file(std::string(s.name) + ".tif");
        folder_.file("rgb16.ppm");
        folder_.file("case.tif");
        folder_.file("pil.raw");
        std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n65535\n";
        Bytes ppm(header.begin(), header.end());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k) {
                    ppm.push_back(sampleAt(x, y, k));
                    ppm.push_back(sampleAt(x, y, k + 3));
                }
        made_ = writeBytes(folder_.file("rgb16.ppm"), ppm) &&
                run("cd '" + folder_.path() + "' && /usr/bin/python3 -c \"$ORBISK_SCRIPT\" " + std::to_string(kWidth) +
                    " " + std::to_string(kHeight) + " && pnmtotiff -truecolor rgb16.ppm > rgb16.tif",
                    kSourcesScript);
    }
    bool made() const { return made_; }
    std::string path(const std::string& name) { return folder_.file(name); }
    const std::string& folder() const { return folder_.path(); }

private:
    static bool run(const std::string& command, const char* script) {
        setenv("ORBISK_SCRIPT", script, 1);
        const bool ok = ::run(command);
        unsetenv("ORBISK_SCRIPT");
        return ok;
    }

    TemporaryDirectory folder_;
    bool made_ = false;
};

// Takes the picture row by row and keeps every row, in the order given.
class KeptRowsSink final : public PictureSink {
public:
    Image* startPicture(int, int, int) override { return nullptr; }
    bool takesRows(int, int, int) const override { return true; }
    bool startRows(int width, int height, int components) override {
        rowBytes_ = static_cast<size_t>(width) * static_cast<size_t>(components);
        rows.reserve(rowBytes_ * static_cast<size_t>(height));
        return true;
    }
    unsigned char* nextRow() override {
        rows.resize(rows.size() + rowBytes_);
        return rows.data() + rows.size() - rowBytes_;
    }
    bool rowWritten() override {
        ++written;
        return true;
    }

    Bytes rows;
    int written = 0;

private:
    size_t rowBytes_ = 0;
};

struct Decoded {
    bool ok = false;
    Bytes rows;  // top row first
    int rowsGiven = 0;
    std::string trace;
    ReadFailure failure;
};

Decoded decodeFile(const std::string& path, int threads, bool byRows) {
    Decoded d;
    CapturedMessages messages("f");
    FileDataSource source(path.c_str());
    if (byRows) {
        KeptRowsSink sink;
        d.ok = TiffReader(threads).readInto(source, sink, &d.failure);
        d.rows = sink.rows;
        d.rowsGiven = sink.written;
    } else {
        const std::unique_ptr<Image> image = TiffReader(threads).read(source, &d.failure);
        d.ok = image != nullptr;
        if (image) d.rows = rowsTopDown(*image);
    }
    d.trace = messages.joinedText();
    return d;
}

bool onThreads(const Decoded& d) { return d.trace.find(" pieces on ") != std::string::npos; }

// PIL's decode of `path`, packed rows from the top.
Bytes pilDecode(TiffThreadsFiles& files, const std::string& path) {
    const std::string raw = files.path("pil.raw");
    if (!run("/usr/bin/python3 -c \"import sys; from PIL import Image; "
             "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).tobytes())\" '" + path + "' '" + raw + "'"))
        return {};
    return readFileBytes(raw);
}

const int kThreadCounts[] = {2, 3, 5};

struct Storage {
    const char* what;
    const char* tiffcp;  // its options, besides the compression
    bool tiles;
};

const Storage kStorages[] = {
    {"strips", "-r 4", false},
    {"tiles", "-t -w 16 -l 16", true},
};

const char* const kCompressions[] = {"none", "lzw", "zip", "packbits", "jpeg"};

TEST(TiffThreads, EveryKindOfFileDecodesAsInOnePassOnAnyThreadCount) {
    TiffThreadsFiles files;
    ASSERT_TRUE(files.made());
    const std::string out = files.path("case.tif");
    int cases = 0;
    for (const Source& source : kSources)
        for (const char* compression : kCompressions)
            for (const Storage& storage : kStorages)
                for (const bool separate : {false, true}) {
                    const bool jpeg = std::string(compression) == "jpeg";
                    // Separate planes of YCbCr JPEG are not written in tiles
                    // by tiffcp, nor read by PIL.
                    if ((jpeg && (!source.jpeg || separate)) || (separate && !source.planes)) continue;
                    const std::string what = std::string(source.name) + " " + compression + " " + storage.what +
                                             (separate ? " separate" : " contiguous");
                    SCOPED_TRACE(what);
                    // JPEG strips hold whole MCU rows.
                    const std::string layout = jpeg && !storage.tiles ? "-r 16" : storage.tiffcp;
                    ASSERT_TRUE(run("tiffcp -c " + std::string(compression) + (separate ? " -p separate " : " ") + layout +
                                    " '" + files.path(std::string(source.name) + ".tif") + "' '" + out + "'"));
                    ++cases;
                    const Bytes expected = jpeg ? pilDecode(files, out) : expectedPixels(source);
                    ASSERT_EQ(static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(source.components),
                              expected.size());
                    for (const bool byRows : {false, true}) {
                        SCOPED_TRACE(byRows ? "row by row" : "whole");
                        const Decoded once = decodeFile(out, 1, byRows);
                        ASSERT_TRUE(once.ok) << once.failure.reason;
                        EXPECT_FALSE(onThreads(once)) << once.trace;
                        EXPECT_EQ(expected, once.rows);
                        for (int threads : kThreadCounts) {
                            SCOPED_TRACE(threads);
                            const Decoded threaded = decodeFile(out, threads, byRows);
                            ASSERT_TRUE(threaded.ok) << threaded.failure.reason;
                            EXPECT_TRUE(onThreads(threaded)) << threaded.trace;
                            EXPECT_EQ(once.rows, threaded.rows);
                            if (byRows) {
                                EXPECT_EQ(kHeight, threaded.rowsGiven);
                            }
                        }
                    }
                }
    EXPECT_EQ(68, cases);
}

// The first strip, or tile, of the middle row of strips or tiles of `path`,
// overwritten with bytes none of the codecs takes; the file row it starts at.
int damageMiddle(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return -1;
    uint32_t rowsEach = 0;
    const bool tiled = TIFFIsTiled(tif);
    TIFFGetField(tif, tiled ? TIFFTAG_TILELENGTH : TIFFTAG_ROWSPERSTRIP, &rowsEach);
    const uint32_t firstRow = (kHeight / 2) / rowsEach * rowsEach;
    const uint32_t index = tiled ? TIFFComputeTile(tif, 0, firstRow, 0, 0) : TIFFComputeStrip(tif, firstRow, 0);
    const uint64_t offset = TIFFGetStrileOffset(tif, index);
    const uint64_t count = TIFFGetStrileByteCount(tif, index);
    TIFFClose(tif);
    Bytes file = readFileBytes(path);
    if (count < 4 || offset + count > file.size()) return -1;
    for (uint64_t i = 0; i < count; ++i) file[offset + i] = 0xFF;
    return writeBytes(path, file) ? static_cast<int>(firstRow) : -1;
}

TEST(TiffThreads, ADamagedStripFailsWithItsReasonOnEveryThreadCount) {
    TiffThreadsFiles files;
    ASSERT_TRUE(files.made());
    const std::string out = files.path("case.tif");
    const Bytes expected = expectedPixels(kSources[2]);
    const size_t rowBytes = static_cast<size_t>(kWidth) * 3;
    for (const char* compression : {"lzw", "zip"})
        for (const Storage& storage : kStorages) {
            SCOPED_TRACE(std::string(compression) + " " + storage.what);
            ASSERT_TRUE(run("tiffcp -c " + std::string(compression) + " " + storage.tiffcp + " '" +
                            files.path("rgb8.tif") + "' '" + out + "'"));
            const int damagedRow = damageMiddle(out);
            ASSERT_GT(damagedRow, 0);
            for (const bool byRows : {false, true}) {
                SCOPED_TRACE(byRows ? "row by row" : "whole");
                const Decoded once = decodeFile(out, 1, byRows);
                ASSERT_FALSE(once.ok);
                EXPECT_EQ(ReadFailureKind::Damaged, once.failure.kind);
                EXPECT_EQ(0u, once.failure.reason.find("The TIFF file is damaged (")) << once.failure.reason;
                for (int threads : kThreadCounts) {
                    SCOPED_TRACE(threads);
                    const Decoded threaded = decodeFile(out, threads, byRows);
                    EXPECT_FALSE(threaded.ok);
                    EXPECT_TRUE(onThreads(threaded)) << threaded.trace;
                    EXPECT_EQ(once.failure.kind, threaded.failure.kind);
                    EXPECT_EQ(once.failure.reason, threaded.failure.reason);
                    if (!byRows) continue;
                    // Only rows above the damage reached the sink, each as written.
                    EXPECT_LE(threaded.rowsGiven, damagedRow);
                    EXPECT_EQ(Bytes(expected.begin(), expected.begin() + static_cast<long>(threaded.rows.size())),
                              threaded.rows);
                    EXPECT_EQ(static_cast<size_t>(threaded.rowsGiven) * rowBytes, threaded.rows.size());
                }
            }
        }
}

// Asks to stop from the `stopAfter`th question on, or from the
// `stopAfterOthers`th asked from threads other than the reader's, and counts
// the threads that asked and, as each of them ends, the threads that ended.
class StoppingSink final : public PictureSink {
public:
    Image* startPicture(int width, int height, int components) override {
        picture_ = std::make_unique<Image>(width, height, components, 1);
        return picture_->valid() ? picture_.get() : nullptr;
    }
    bool takesRows(int, int, int) const override { return byRows; }
    bool startRows(int width, int, int components) override {
        row_.resize(static_cast<size_t>(width) * static_cast<size_t>(components));
        return true;
    }
    unsigned char* nextRow() override { return row_.data(); }
    bool rowWritten() override { return true; }
    bool stopRequested() override {
        const bool other = noteThread();
        const long all = polls.fetch_add(1) + 1;
        const long others = other ? otherPolls.fetch_add(1) + 1 : otherPolls.load();
        return (stopAfter > 0 && all >= stopAfter) || (stopAfterOthers > 0 && others >= stopAfterOthers);
    }

    bool byRows = false;
    long stopAfter = 0;        // 0: never
    long stopAfterOthers = 0;  // 0: never
    std::atomic<long> polls{0};
    std::atomic<long> otherPolls{0};
    const std::thread::id reader = std::this_thread::get_id();
    std::mutex lock;
    std::set<std::thread::id> asked;  // under lock: threads other than the reader's
    std::atomic<int> ended{0};

private:
    // Whether the asking thread is another than the reader's. Its first
    // question registers a record that counts its end: the record's
    // destructor runs as the thread ends, before a join of it returns.
    bool noteThread() {
        struct EndCount {
            std::atomic<int>* ended = nullptr;
            ~EndCount() {
                if (ended) ended->fetch_add(1);
            }
        };
        thread_local EndCount end;
        if (std::this_thread::get_id() == reader) return false;
        if (end.ended) return true;
        end.ended = &ended;
        std::lock_guard<std::mutex> guard(lock);
        asked.insert(std::this_thread::get_id());
        return true;
    }

    std::unique_ptr<Image> picture_;
    Bytes row_;
};

TEST(TiffThreads, AStopEndsEveryThreadBeforeTheReadReturns) {
    TiffThreadsFiles files;
    ASSERT_TRUE(files.made());
    const std::string out = files.path("case.tif");
    const struct {
        const char* what;
        long stopAfter, stopAfterOthers;
    } stops[] = {
        {"at the first question, while opening", 1, 0},
        {"at the threads' first question", 0, 1},
        {"at the threads' 4th question", 0, 4},
        {"at the threads' 9th question", 0, 9},
    };
    for (const Storage& storage : kStorages) {
        ASSERT_TRUE(run("tiffcp -c lzw " + std::string(storage.tiffcp) + " '" + files.path("rgb8.tif") + "' '" + out + "'"));
        const Bytes file = readFileBytes(out);
        for (const bool byRows : {false, true})
            for (int threads : kThreadCounts)
                for (const auto& stop : stops) {
                    SCOPED_TRACE(std::string(storage.what) + (byRows ? " row by row, " : " whole, ") +
                                 std::to_string(threads) + " threads, stop " + stop.what);
                    MemoryDataSource source("stop.tif", file.data(), file.size());
                    StoppingSink sink;
                    sink.byRows = byRows;
                    sink.stopAfter = stop.stopAfter;
                    sink.stopAfterOthers = stop.stopAfterOthers;
                    ReadFailure failure;
                    EXPECT_FALSE(TiffReader(threads).readInto(source, sink, &failure));
                    EXPECT_EQ(ReadFailureKind::Stopped, failure.kind);
                    // Every thread that asked has ended: the read joined them.
                    std::lock_guard<std::mutex> guard(sink.lock);
                    EXPECT_EQ(static_cast<int>(sink.asked.size()), sink.ended.load());
                    if (stop.stopAfterOthers > 0) {
                        EXPECT_FALSE(sink.asked.empty());
                    }
                }
    }
}

// A source that cannot read at any position, as a pipe, keeps the one pass.
class ReadOnlySource final : public DataSource {
public:
    explicit ReadOnlySource(const Bytes& bytes) : DataSource("stream.tif"), inner_("stream.tif", bytes.data(), bytes.size()) {}
    bool open() override { return inner_.open(); }
    int seek(long offset, int origin) override { return inner_.seek(offset, origin); }
    size_t read(void* buffer, size_t count) override { return inner_.read(buffer, count); }
    void close() override { inner_.close(); }
    long size() override { return inner_.size(); }

private:
    MemoryDataSource inner_;
};

TEST(TiffThreads, ASourceThatReadsOnlyInTurnIsReadInOnePass) {
    TiffThreadsFiles files;
    ASSERT_TRUE(files.made());
    const std::string out = files.path("case.tif");
    ASSERT_TRUE(run("tiffcp -c lzw -r 4 '" + files.path("rgb8.tif") + "' '" + out + "'"));
    const Bytes file = readFileBytes(out);
    ReadOnlySource source(file);
    CapturedMessages messages("f");
    const std::unique_ptr<Image> image = TiffReader(3).read(source);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string::npos, messages.joinedText().find(" pieces on ")) << messages.joinedText();
    EXPECT_EQ(expectedPixels(kSources[2]), rowsTopDown(*image));
}

// Left to choose, the reader takes threads where they gain: compressed
// pictures above a megabyte of samples.
TEST(TiffThreads, LeftToChooseTheReaderUsesThreadsForLargeCompressedPictures) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: one pass";
    TiffThreadsFiles files;
    ASSERT_TRUE(files.made());
    const std::string out = files.path("case.tif");
    const struct {
        const char* what;
        int side;
        const char* compression;  // pnmtotiff's
        bool threads;
    } cases[] = {
        {"1200 x 1200, LZW", 1200, "-lzw", true},
        {"1200 x 1200, deflate", 1200, "-flate", true},
        {"1200 x 1200, uncompressed", 1200, "", false},
        {"500 x 500, LZW", 500, "-lzw", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string side = std::to_string(c.side);
        ASSERT_TRUE(run("tifftopnm '" + files.path("rgb8.tif") + "' | pnmtile " + side + " " + side +
                        " | pnmtotiff -truecolor -rowsperstrip 16 " + c.compression + " > '" + out + "'"));
        for (const bool byRows : {false, true}) {
            SCOPED_TRACE(byRows ? "row by row" : "whole");
            const Decoded chosen = decodeFile(out, 0, byRows);
            ASSERT_TRUE(chosen.ok) << chosen.failure.reason;
            EXPECT_EQ(c.threads, onThreads(chosen)) << chosen.trace;
            EXPECT_EQ(decodeFile(out, 1, byRows).rows, chosen.rows);
        }
    }
}

// A file the fuzzer made: tiles in separate planes whose deflate data is
// damaged where libtiff still reports a tile read in full. What its decoder
// left unfilled must not be what the buffer held from the piece read before,
// which differs with the order the threads read in: every read, on any
// number of threads, gives the one pass's picture.
TEST(TiffThreads, ADamagedTileGivesTheSamePictureWhateverTheOrderItIsReadIn) {
    const Bytes file = readFileBytes(ORBISK_FUZZ_CORPUS "/tiff_reader/damaged-deflate-tiles-separate-planes.tif");
    ASSERT_FALSE(file.empty());
    MemoryDataSource once("damaged.tif", file.data(), file.size());
    const std::unique_ptr<Image> expected = TiffReader(1).read(once);
    ASSERT_TRUE(expected);
    for (int round = 0; round < 20; ++round)
        for (const int threads : {2, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, round " + std::to_string(round));
            MemoryDataSource source("damaged.tif", file.data(), file.size());
            const std::unique_ptr<Image> picture = TiffReader(threads).read(source);
            ASSERT_TRUE(picture);
            ASSERT_EQ(picture->byteCount(), expected->byteCount());
            ASSERT_EQ(std::memcmp(picture->data.get(), expected->data.get(), expected->byteCount()), 0);
        }
}

}  // namespace
