#pragma once
// Included by a test file whose binary has death tests and makes GL contexts.
#include <gtest/gtest.h>

// Death tests re-run the test binary for their child instead of forking it: a
// process that has made a GL context has driver threads, and a forked copy of
// it cannot run exit handlers safely. Set once flags are parsed, for every
// death test of the binary.
class ThreadsafeDeathTests : public ::testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
inline ::testing::Environment* const threadsafeDeathTests =
    ::testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);
