// Browsing a folder of panoramas in the real program: Page Down / Page Up and
// the menu's "Next Panorama" / "Previous Panorama" step through a JPEG, a TGA
// and a file that cannot be read, each view checked against its picture; the
// unreadable one gives its box and leaves the view where it was; 'o' and the
// menu's "Open..." show the file chooser in the panorama's folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/panorama_view.h"
#include "tests/e2e/picture_files.h"
#include "tests/e2e/session.h"

namespace {

// The popup menu's entries and their places.
constexpr int kOpenEntry = 9;
constexpr int kNextPanoramaEntry = 10;
constexpr int kPreviousPanoramaEntry = 11;
constexpr int kMenuEntries = 13;

// The reset view of a 512 x 384 window.
const Camera kResetView{50.0 * 4.0 / 3.0 / 2.0, 0.0, 50.0};
// Mean difference (of at most 64 per pixel) of a view that shows its picture
// (see showsView).
constexpr double kMatchingView = 1.5;

class BrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        // Six times as wide as high: the wall covers 55 degrees, more than
        // the 50 of the view; high enough for the view's fit to find the
        // field of view to a tenth of a degree.
        jpegPath_ = folder_.file("pano1.jpg");
        tgaPath_ = folder_.file("pano2.tga");
        brokenPath_ = folder_.file("pano10.tga");
        ASSERT_TRUE(writeJpeg(jpegPath_, 1440, 240, 1));
        ASSERT_TRUE(writeTga(tgaPath_, 1440, 240, 2));
        ASSERT_TRUE(writeBytes(brokenPath_, std::vector<unsigned char>(40, 'x')));
        ASSERT_TRUE(writeBytes(folder_.file("notes.txt"), {'n', 'o'}));
        jpeg_ = PanoramaPicture::load(jpegPath_);
        tga_ = PanoramaPicture::load(tgaPath_);
        ASSERT_TRUE(jpeg_ && tga_);

        // A large screen: the boxes sit in its middle, clear of the window.
        session_ = std::make_unique<Session>(1280, 1024, 24, std::vector<std::string>{jpegPath_});
        REQUIRE_SESSION(*session_);
        ASSERT_NE(session_->waitForWindow(), 0u) << session_->process().stderrText();
        view_ = session_->waitForPanorama();
        ASSERT_TRUE(view_) << "the first panorama did not appear";
        ASSERT_TRUE(showsView(*jpeg_, *view_, kResetView));
    }
    void TearDown() override {
        if (session_ && session_->ready() && session_->window()) {
            EXPECT_EQ(session_->pressUntilExit(session_->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
        }
    }

    // After a switch was asked for: the panorama of `path`, faded in, shown
    // from the reset view.
    ::testing::AssertionResult nowShows(const PanoramaPicture& picture, const std::string& path) {
        auto next = session_->waitForView([&](const FrameState& state) { return state.file == path; });
        if (!next) {
            const auto state = session_->frameState();
            return ::testing::AssertionFailure() << "the panorama did not appear; the window shows "
                                                 << (state ? state->file : "nothing published");
        }
        view_ = std::move(next);
        return showsView(picture, *view_, kResetView);
    }

    // After a switch to the unreadable file was asked for: its box, closed
    // with Return, and then the view as it was.
    ::testing::AssertionResult refusedWithItsBox() {
        const Window box = waitForWindow(session_->x(), "Error", kWindowTimeoutMs);
        if (!box) return ::testing::AssertionFailure() << "no Error box; stderr: " << session_->process().stderrText();
        const std::string err = session_->process().stderrText();
        if (err.find("Unable to open file " + brokenPath_ + "\n") == std::string::npos)
            return ::testing::AssertionFailure() << "the box does not name the file: " << err;
        const auto shownBefore = session_->frameState();
        if (!shownBefore || shownBefore->screen != "loading")
            return ::testing::AssertionFailure() << "the loading screen was not up behind the box: "
                                                 << (shownBefore ? shownBefore->screen + " " + std::to_string(shownBefore->frame) : "nothing");
        if (!closeWindowWithKey(session_->x(), "Error", XK_Return, kExitTimeoutMs))
            return ::testing::AssertionFailure() << "the box stayed open";
        if (!session_->process().running()) return ::testing::AssertionFailure() << "the program ended";
        const WindowImage before = *view_;
        auto after = session_->waitForView();
        if (!after) return ::testing::AssertionFailure() << "the view did not come back";
        const double changed = changedShare(*after, before, 2);
        if (changed > 0.001)
            return ::testing::AssertionFailure() << "the view is not the one before the switch: " << changed * 100
                                                 << "% of its pixels changed";
        return ::testing::AssertionSuccess();
    }

    TemporaryDirectory folder_;
    std::string jpegPath_, tgaPath_, brokenPath_;
    std::optional<PanoramaPicture> jpeg_, tga_;
    std::unique_ptr<Session> session_;
    std::optional<WindowImage> view_;
};

TEST_F(BrowseTest, PageKeysStepThroughTheFolderInNaturalOrderAndBack) {
    session_->press(XK_Page_Down);
    ASSERT_TRUE(nowShows(*tga_, tgaPath_));

    // Turned away from the reset view, so "where it was" is a view of its own.
    session_->press(XK_Left, 5);
    auto turned = session_->waitForView();
    ASSERT_TRUE(turned);
    view_ = std::move(turned);
    EXPECT_TRUE(showsView(*tga_, *view_, Camera{kResetView.heading + 5.0, 0.0, 50.0}));

    // pano10 comes after pano2, and cannot be read.
    session_->press(XK_Page_Down);
    ASSERT_TRUE(refusedWithItsBox());
    EXPECT_TRUE(showsView(*tga_, *view_, Camera{kResetView.heading + 5.0, 0.0, 50.0}));

    // Past it, round to the first.
    session_->press(XK_Page_Down);
    ASSERT_TRUE(nowShows(*jpeg_, jpegPath_));

    // And back: round to the last, which fails again, then the TGA.
    session_->press(XK_Page_Up);
    ASSERT_TRUE(refusedWithItsBox());
    session_->press(XK_Page_Up);
    ASSERT_TRUE(nowShows(*tga_, tgaPath_));
    session_->press(XK_Page_Up);
    ASSERT_TRUE(nowShows(*jpeg_, jpegPath_));
}

TEST_F(BrowseTest, MenuEntriesStepThroughTheFolderAndBack) {
    ASSERT_TRUE(chooseMenuEntry(*session_, kNextPanoramaEntry, kMenuEntries));
    ASSERT_TRUE(nowShows(*tga_, tgaPath_));
    ASSERT_TRUE(chooseMenuEntry(*session_, kNextPanoramaEntry, kMenuEntries));
    ASSERT_TRUE(refusedWithItsBox());
    ASSERT_TRUE(chooseMenuEntry(*session_, kNextPanoramaEntry, kMenuEntries));
    ASSERT_TRUE(nowShows(*jpeg_, jpegPath_));
    ASSERT_TRUE(chooseMenuEntry(*session_, kPreviousPanoramaEntry, kMenuEntries));
    ASSERT_TRUE(refusedWithItsBox());
    ASSERT_TRUE(chooseMenuEntry(*session_, kPreviousPanoramaEntry, kMenuEntries));
    ASSERT_TRUE(nowShows(*tga_, tgaPath_));
}

// Waits for the file chooser, then types `name` into its location entry
// (Ctrl+L; Ctrl+A replaces what an earlier try left there) and confirms it:
// the name is taken in the folder the chooser shows. The chooser tells
// nothing of when it is ready for the keys, so the test looks for the one
// effect that counts: until the chooser has closed, the whole entry is typed
// again.
::testing::AssertionResult pickInChooser(Session& session, const std::string& name) {
    const Window chooser = waitForWindow(session.x(), "Open Panorama", kWindowTimeoutMs);
    if (!chooser) return ::testing::AssertionFailure() << "no chooser titled Open Panorama";
    for (const long long deadline = monotonicMs() + kWindowTimeoutMs; monotonicMs() < deadline;) {
        if (!runXdotool(session.display(), {"windowfocus", "--sync", std::to_string(chooser), "key", "--delay", "100",
                                            "ctrl+l", "ctrl+a", "type", "--delay", "50", name}))
            return ::testing::AssertionFailure() << "xdotool could not type into the chooser";
        if (!runXdotool(session.display(), {"key", "Return"}))
            return ::testing::AssertionFailure() << "xdotool could not press Return";
        // The chooser's own answer is that it goes; it is typed into again
        // only while it is still there (typing needs its focus, so nothing
        // reaches the viewer).
        for (const long long answer = monotonicMs() + 5000; monotonicMs() < answer; usleep(20000))
            if (!findWindowByTitle(session.x(), "Open Panorama")) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the chooser stayed open";
}

TEST_F(BrowseTest, OpenKeyShowsTheChooserInThePanoramasFolderAndOpensTheFileTypedIntoIt) {
    session_->press(XK_o);
    // A bare name: found only if the chooser opened in the panorama's folder.
    ASSERT_TRUE(pickInChooser(*session_, "pano2.tga"));
    ASSERT_TRUE(nowShows(*tga_, tgaPath_));
    // Browsing goes on from the file opened.
    session_->press(XK_Page_Up);
    ASSERT_TRUE(nowShows(*jpeg_, jpegPath_));
}

TEST_F(BrowseTest, OpenMenuEntryShowsTheChooserAndCancelLeavesTheView) {
    ASSERT_TRUE(chooseMenuEntry(*session_, kOpenEntry, kMenuEntries));
    const Window chooser = waitForWindow(session_->x(), "Open Panorama", kWindowTimeoutMs);
    ASSERT_NE(chooser, 0u) << "no chooser titled Open Panorama";
    // Escape a second time would reach the viewer and end it: pressed again
    // only while the chooser is still there.
    ASSERT_TRUE(closeWindowWithKey(session_->x(), "Open Panorama", XK_Escape, kWindowTimeoutMs))
        << "the chooser did not close";
    const auto after = session_->waitForView();
    ASSERT_TRUE(after);
    EXPECT_LE(changedShare(*after, *view_, 2), 0.001) << "cancelling changed the view";
    EXPECT_TRUE(session_->process().running());
}

}  // namespace
