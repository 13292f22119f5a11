// Natural name order: numbers by value, letters without case.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browse/natural_order.h"

namespace {

struct OrderCase {
    const char* before;
    const char* after;
};

// Each row: `before` comes strictly before `after`.
const OrderCase kOrderCases[] = {
    {"pano2.jpg", "pano10.jpg"},
    {"pano9", "pano10"},
    {"pano1.jpg", "pano1a.jpg"},
    {"a", "b"},
    {"a", "B"},
    {"A", "b"},
    {"pano", "pano1"},
    {"", "a"},
    {"x2y3", "x2y12"},
    {"x2y12", "x10y1"},
    {"2", "a"},
    // Other characters compare by their bytes: a blank before a digit.
    {"pano 1", "pano1"},
    // Longer than any integer type: compared digit by digit.
    {"n99999999999999999999999", "n100000000000000000000000"},
    {"n123456789012345678901234", "n123456789012345678901235"},
    // Equal values: the plain bytes decide, so the order stays total.
    {"a01", "a1"},
    {"A", "a"},
    {"img007", "img7"},
    {"img0", "img00x"},
    // Bytes above ASCII are compared unsigned, after every ASCII letter.
    {"z", "\xc3\xa4"},
};

class NaturalOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NaturalOrderTest, BeforeComesFirstAndNotTheOtherWayRound) {
    const OrderCase& c = GetParam();
    SCOPED_TRACE(std::string(c.before) + " < " + c.after);
    EXPECT_TRUE(naturalLess(c.before, c.after));
    EXPECT_FALSE(naturalLess(c.after, c.before));
}

INSTANTIATE_TEST_SUITE_P(Table, NaturalOrderTest, ::testing::ValuesIn(kOrderCases));  // rows by number

TEST(NaturalOrder, AnyNameIsNotBeforeItself) {
    for (const char* name : {"", "a", "pano10.jpg", "007", "A1b2"}) EXPECT_FALSE(naturalLess(name, name)) << name;
}

TEST(NaturalOrder, SortsAFolderAsAPersonWould) {
    std::vector<std::string> names = {"pano10.jpg", "Pano3.tga", "pano1.jpg", "pano2.jpg", "pano20.png",
                                      "pano02b.jpg", "beach.jpg", "Zoo.jpg"};
    std::sort(names.begin(), names.end(), naturalLess);
    const std::vector<std::string> expected = {"beach.jpg",  "pano1.jpg",  "pano2.jpg", "pano02b.jpg",
                                               "Pano3.tga",  "pano10.jpg", "pano20.png", "Zoo.jpg"};
    EXPECT_EQ(names, expected);
}

}  // namespace
