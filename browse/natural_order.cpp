// Natural name order.
#include "browse/natural_order.h"

#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

unsigned char folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Compares the digit runs starting at a[i] and b[j] by value and moves both
// indices past them: negative, zero or positive. Done on the digits
// themselves, so a run of any length neither overflows nor loses precision.
int compareNumbers(const std::string& a, size_t& i, const std::string& b, size_t& j) {
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && isDigit(a[i + 1])) ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && isDigit(b[j + 1])) ++j;
    size_t endA = i, endB = j;
    while (endA < a.size() && isDigit(a[endA])) ++endA;
    while (endB < b.size() && isDigit(b[endB])) ++endB;
    const size_t lengthA = endA - i, lengthB = endB - j;
    int order = 0;
    if (lengthA != lengthB)
        order = lengthA < lengthB ? -1 : 1;
    else
        order = a.compare(i, lengthA, b, j, lengthB);
    i = endA;
    j = endB;
    return order;
}

}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const int order = compareNumbers(a, i, b, j);
            if (order != 0) return order < 0;
            continue;
        }
        const unsigned char ca = folded(a[i]), cb = folded(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // One name is a prefix of the other, in the order above.
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;
}
