// The extension strings of GL and GLX are lists of names parted by blanks,
// where one name can begin or end another.
#include "tiles/gl_strings.h"

#include <gtest/gtest.h>

namespace {

struct ListCase {
    const char* list;
    const char* name;
    bool listed;
};

TEST(GlStrings, AnExtensionIsListedOnlyAsAWholeName) {
    const ListCase cases[] = {
        {"GL_ATI_meminfo", "GL_ATI_meminfo", true},
        {"GL_ATI_meminfo GL_EXT_bgra", "GL_ATI_meminfo", true},
        {"GL_EXT_bgra GL_ATI_meminfo GL_EXT_abgr", "GL_ATI_meminfo", true},
        {"GL_EXT_bgra GL_ATI_meminfo", "GL_ATI_meminfo", true},
        {"GL_EXT_bgra GL_ATI_meminfo ", "GL_ATI_meminfo", true},
        // Only the start or the end of another name.
        {"GL_ATI_meminfo_more", "GL_ATI_meminfo", false},
        {"XGL_ATI_meminfo", "GL_ATI_meminfo", false},
        // Found first inside another name, then whole.
        {"GL_ATI_meminfo2 GL_ATI_meminfo", "GL_ATI_meminfo", true},
        {"GL_EXT_bgra", "GL_ATI_meminfo", false},
        {"", "GL_ATI_meminfo", false},
        {nullptr, "GL_ATI_meminfo", false},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "(none)");
        EXPECT_EQ(extensionListed(c.list, c.name), c.listed);
    }
}

}  // namespace
