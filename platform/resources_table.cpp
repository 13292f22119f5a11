// Lookup of the pictures embedded by the build (see tools/embed_resources.cpp).
#include "platform/resources.h"

namespace {

// When not null, searched in place of kEmbeddedResources.
const EmbeddedResource* activeTable = nullptr;

// Folds ASCII a to z only, so bytes above 127 must match exactly; the loop stops at the first
// difference or when both names end together.
bool sameNameIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

}  // namespace

const EmbeddedResource* findEmbeddedResource(const char* name) {
    if (!name) return nullptr;
    // A table ends at an entry whose name is null; the first match in table order wins, so a later
    // duplicate is never found.
    for (const EmbeddedResource* r = activeTable ? activeTable : kEmbeddedResources; r->name; ++r)
        if (sameNameIgnoringCase(r->name, name)) return r;
    return nullptr;
}

// Passing null goes back to the built-in table.
void setEmbeddedResourceTableForTesting(const EmbeddedResource* table) { activeTable = table; }
