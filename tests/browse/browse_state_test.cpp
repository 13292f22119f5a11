// Browsing's bookkeeping: what is on screen, where stepping starts, and what
// a failed load means.
#include <gtest/gtest.h>

#include "browse/browse_state.h"

namespace {

// A fresh state has empty shown and position strings: nothing is on screen and stepping has no
// file to start from.
TEST(BrowseState, StartsWithNothingShownOrPending) {
    const BrowseState state;
    EXPECT_FALSE(state.hasPending());
    EXPECT_EQ(state.shown(), "");
    EXPECT_EQ(state.position(), "");
}

TEST(BrowseState, FailureBeforeAnythingIsShownEndsTheProgram) {
    BrowseState state;
    state.request("missing.jpg");
    EXPECT_TRUE(state.hasPending());
    // failed() reports the action and also drops the pending request, as the next check shows;
    // with nothing shown there is nothing to stay on.
    EXPECT_EQ(state.failed(), FailedLoadAction::EndProgram);
    EXPECT_FALSE(state.hasPending());
    EXPECT_EQ(state.shown(), "");
}

TEST(BrowseState, LoadedRequestIsShown) {
    BrowseState state;
    state.request("a.jpg");
    state.loaded();
    EXPECT_FALSE(state.hasPending());
    EXPECT_EQ(state.shown(), "a.jpg");
    EXPECT_EQ(state.position(), "a.jpg");
}

// Position follows the last request even when it fails, while shown keeps the last loaded file, so
// the next step starts from b.jpg rather than going back to a.jpg.
TEST(BrowseState, FailureWhileBrowsingStaysOnTheShownPanoramaAndStepsOnFromTheFailedFile) {
    BrowseState state;
    state.request("a.jpg");
    state.loaded();
    state.request("b.jpg");
    EXPECT_EQ(state.failed(), FailedLoadAction::StayOnCurrent);
    EXPECT_FALSE(state.hasPending());
    EXPECT_EQ(state.shown(), "a.jpg");
    EXPECT_EQ(state.position(), "b.jpg");

    state.request("c.jpg");
    state.loaded();
    EXPECT_EQ(state.shown(), "c.jpg");
}

// Only one request is pending at a time: loaded() shows the latest, and a.jpg is never shown.
TEST(BrowseState, LaterRequestReplacesOneNotYetLoaded) {
    BrowseState state;
    state.request("a.jpg");
    state.request("b.jpg");
    state.loaded();
    EXPECT_EQ(state.shown(), "b.jpg");
}

TEST(BrowseState, LoadedWithoutARequestChangesNothing) {
    BrowseState state;
    state.request("a.jpg");
    state.loaded();
    // A second loaded() with no request pending leaves shown as it was.
    state.loaded();
    EXPECT_EQ(state.shown(), "a.jpg");
    EXPECT_FALSE(state.hasPending());
}

}  // namespace
