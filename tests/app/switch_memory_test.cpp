// Switching back and forth between two panoramas must not grow the process:
// the previous panorama's textures and picture are freed with each switch.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/deferred_load.h"
#include "app/load_state.h"
#include "app/panorama_switch.h"
#include "app/program_options.h"
#include "app/view_state.h"
#include "tests/app/picture_folder.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/captured_messages.h"
#include "tests/support/child_process.h"
#include "tiles/texture_bytes.h"

namespace {

// Texture names Mesa hands out count up from 1 and are reused once deleted;
// every name the test can create lies far below this.
constexpr GLuint kTextureNameRange = 1u << 16;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed blocks in its quarantine, so the resident size
// grows with every free there; in that build LeakSanitizer tells what is
// never freed, and the texture names still count.
constexpr bool kResidentSizeShowsLeaks = false;
#else
constexpr bool kResidentSizeShowsLeaks = true;
#endif

// Resident bytes from /proc/self/statm; -1 when it cannot be read.
long long residentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    long long sizePages = 0, residentPages = 0;
    const int fields = std::fscanf(statm, "%lld %lld", &sizePages, &residentPages);
    std::fclose(statm);
    if (fields != 2) return -1;
    return residentPages * sysconf(_SC_PAGESIZE);
}

int liveTextureNames() {
    int live = 0;
    for (GLuint name = 1; name < kTextureNameRange; ++name)
        if (glIsTexture(name)) ++live;
    return live;
}

class SwitchMemoryTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        savedTileSize_ = options.requestedTileSize;
        options.requestedTileSize = 64;
        redisplaysAfter([] {});
    }
    void TearDown() override {
        options.requestedTileSize = savedTileSize_;
        ShellTest::TearDown();
    }

private:
    int savedTileSize_ = 0;
};

// The loading screen a request asked for, then the idle machine until the
// load is over.
void finishLoad() {
    glutMainLoopEvent();
    for (const long long deadline = monotonicMs() + 10000;
         loadState != LoadState::Loaded && monotonicMs() < deadline;)
        onIdle();
}

// One switch the way a user makes it: Page Down, the loading screen, the
// load, and a few frames of the fade-in.
void pageDown() {
    onSpecialKey(GLUT_KEY_PAGE_DOWN, 0, 0);
    finishLoad();
    for (int frame = 0; frame < 3; ++frame) {
        onIdle();
        glutMainLoopEvent();
    }
}

TEST_F(SwitchMemoryTest, HundredSwitchesBetweenTwoPanoramasLeaveTexturesAndResidentMemoryFlat) {
    // A box would wait for a user; none is expected.
    CapturedMessages captured;
    PictureFolder folder;
    ASSERT_TRUE(folder.valid());
    // 1024 x 256 pixels, 768 KiB each, in more than 16 x 4 tiles: a leaked
    // picture or tile grid per switch would add 75 MiB over the run.
    const std::string first = folder.addPicture("a.tga", 1024, 256, 1);
    folder.addPicture("b.tga", 1024, 256, 2);
    requestPanorama(first.c_str());
    finishLoad();
    ASSERT_EQ(browsing.shown(), first);
    ASSERT_GE(viewer->panorama()->columns * viewer->panorama()->rows, 16 * 4);
    // Cells of this size share the textures of their pages.
    const int tiles = static_cast<int>(viewer->panorama()->tiles.size());
    ASSERT_GE(tiles, 1);

    // Warm-up: allocator pools, the driver's caches and the kept frame
    // settle in the first switches.
    for (int i = 0; i < 10; ++i) pageDown();
    const int texturesBefore = liveTextureNames();
    const uint64_t bytesBefore = textureBytesHeld();
    EXPECT_GE(bytesBefore, 1024u * 256u * 4u) << "the panorama's texture bytes are not counted";
    const long long residentBefore = residentBytes();
    ASSERT_GT(residentBefore, 0);
    EXPECT_GE(texturesBefore, tiles) << "the panorama's tiles are not counted";

    for (int i = 0; i < 100; ++i) pageDown();
    EXPECT_EQ(browsing.shown(), first) << "an even number of switches ends where it began";
    EXPECT_EQ(liveTextureNames(), texturesBefore);
    EXPECT_EQ(textureBytesHeld(), bytesBefore) << "the count of texture bytes drifted over the switches";
    const long long grown = residentBytes() - residentBefore;
    // Less than three pictures' worth, against 75 MiB for a leak.
    if (kResidentSizeShowsLeaks) {
        EXPECT_LT(grown, 3ll * 1024 * 256 * 3) << grown << " bytes more after 100 switches";
    }
    EXPECT_TRUE(captured.messages().empty()) << captured.joinedText();
}

}  // namespace
