// The viewer's commands and what the key handler, the menu and the help make
// of them.
#include "app/command_table.h"

#include <GL/glut.h>

#include <cstring>

#include "app/command_actions.h"
#include "app/panorama_switch.h"

// Lookups return the first match, so a key listed by two commands runs the earlier one. Key codes
// are matched by case, so 'f' and 'F' can run different commands. Special-key commands keep an
// empty key list.
const Command kCommands[] = {
    {"?aAhH", kNoSpecialKey, "About", "about picture on or off", toggleAbout},
    {"iI", kNoSpecialKey, "System Info", "system information (then on the clipboard)", showSystemInfo},
    {"+", kNoSpecialKey, "Zoom In", "zoom in", zoomIn},
    {"-", kNoSpecialKey, "Zoom Out", "zoom out", zoomOut},
    {" ", kNoSpecialKey, "Reset", "reset the view", resetView},
    {"gG", kNoSpecialKey, "Grid", "tile grid on or off", toggleGrid},
    {"f", kNoSpecialKey, "Framerate", "frame rate on or off", toggleFramerate},
    {"F", kNoSpecialKey, "Fullscreen", "fullscreen on or off", toggleFullscreen},
    {"bB", kNoSpecialKey, "Motionblur", "motion blur on or off", toggleMotionBlur},
    {"v", kNoSpecialKey, nullptr, "wide view (Pannini, stereographic) on or off", toggleWideView},
    {"]", kNoSpecialKey, nullptr, "wider view mode: the eye a tenth farther back", moveEyeBack},
    {"[", kNoSpecialKey, nullptr, "narrower view mode: the eye a tenth nearer", moveEyeForward},
    {"o", kNoSpecialKey, "Open...", "open a panorama in a file chooser", requestChosenPanorama},
    {"", GLUT_KEY_PAGE_DOWN, "Next Panorama", "next picture in the file's folder", showNextPanorama},
    {"", GLUT_KEY_PAGE_UP, "Previous Panorama", "previous picture in the file's folder", showPreviousPanorama},
    {"", GLUT_KEY_LEFT, nullptr, "move the picture left (the view turns right)", movePictureLeft},
    {"", GLUT_KEY_RIGHT, nullptr, "move the picture right (the view turns left)", movePictureRight},
    {"", GLUT_KEY_UP, nullptr, "move the picture up (the view tilts down)", movePictureUp},
    {"", GLUT_KEY_DOWN, nullptr, "move the picture down (the view tilts up)", movePictureDown},
    // The menu's entry replays Escape; its label names 'q'.
    {"\033qQ", kNoSpecialKey, "Exit", "quit", quit},
};
// Counted here, where the array's bound is known; other files see kCommands with no bound and must
// use this count.
const int kCommandCount = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);

namespace {

// The width of the menu labels' key column.
constexpr size_t kMenuKeyColumn = 8;

// The names of the special keys the commands use: the help's, and the
// menu's short one.
struct SpecialKeyName {
    int key;
    const char* name;
    const char* shortName;
};

// Lists only the special keys the table uses; any other special key gets an empty name in the help
// and the menu.
const SpecialKeyName kSpecialKeyNames[] = {
    {GLUT_KEY_PAGE_DOWN, "Page Down", "PgDn"}, {GLUT_KEY_PAGE_UP, "Page Up", "PgUp"},
    {GLUT_KEY_LEFT, "Left arrow", "Left"},     {GLUT_KEY_RIGHT, "Right arrow", "Right"},
    {GLUT_KEY_UP, "Up arrow", "Up"},           {GLUT_KEY_DOWN, "Down arrow", "Down"},
};

const SpecialKeyName* specialKeyName(int key) {
    for (const SpecialKeyName& name : kSpecialKeyNames)
        if (name.key == key) return &name;
    return nullptr;
}

// The name of key code `key` where its character would not show.
const char* namedKey(char key) {
    // Only space and Escape are named; every other key code shows as its own character.
    if (key == ' ') return "space";
    if (key == '\033') return "Escape";
    return nullptr;
}

std::vector<MenuEntry> makeMenuEntries() {
    std::vector<MenuEntry> entries;
    for (const Command& command : kCommands) {
        // Commands without a menu label, such as the arrows and the view-mode keys, stay out of
        // the menu.
        if (!command.menuLabel) continue;
        std::string key;
        int value = 0;
        if (command.specialKey != kNoSpecialKey) {
            const SpecialKeyName* name = specialKeyName(command.specialKey);
            key = name ? name->shortName : "";
            // GLUT_KEY_* values are small and positive, so the sum lies at 256 or above, which
            // onMenu sends back down the special-key path.
            value = kMenuSpecialKeyBase + command.specialKey;
        } else {
            // Skips leading named keys other than space. Exit's keys (Escape, q, Q) give the label
            // 'q', while Reset's single space stays ' '. If every key were named, the first one is
            // shown.
            const char* shown = command.keys;
            while (*shown && namedKey(*shown) && *shown != ' ') ++shown;
            key = std::string("'") + (*shown ? *shown : command.keys[0]) + "'";
            // The value replays the first key code, which is Escape for Exit. The unsigned cast
            // keeps codes above 127 positive and below the base.
            value = static_cast<unsigned char>(command.keys[0]);
        }
        // Pads the key to eight columns, or adds one space when it is already that long: "'q'"
        // becomes "'q'" plus five spaces before "Exit".
        key.resize(kMenuKeyColumn > key.size() ? kMenuKeyColumn : key.size() + 1, ' ');
        entries.push_back(MenuEntry{key + command.menuLabel, value});
    }
    return entries;
}

}  // namespace

const Command* commandForKey(unsigned char key) {
    // Key code 0 would find the terminator of every key list.
    if (key == '\0') return nullptr;
    for (const Command& command : kCommands)
        if (command.specialKey == kNoSpecialKey && std::strchr(command.keys, key)) return &command;
    return nullptr;
}

const Command* commandForSpecialKey(int key) {
    // Without this guard, -1 would match every key-code command, whose specialKey is
    // kNoSpecialKey.
    if (key == kNoSpecialKey) return nullptr;
    for (const Command& command : kCommands)
        if (command.specialKey == key) return &command;
    return nullptr;
}

std::string keyNames(const Command& command) {
    if (command.specialKey != kNoSpecialKey) {
        const SpecialKeyName* name = specialKeyName(command.specialKey);
        return name ? name->name : "";
    }
    std::string printable, named;
    for (const char* key = command.keys; *key; ++key) {
        // Named and printable keys collect in separate lists: Exit's Escape, q, Q gives "q, Q,
        // Escape", and Reset's space gives just "space".
        std::string& list = namedKey(*key) ? named : printable;
        if (!list.empty()) list += ", ";
        list += namedKey(*key) ? namedKey(*key) : std::string(1, *key);
    }
    if (printable.empty()) return named;
    return named.empty() ? printable : printable + ", " + named;
}

const std::vector<MenuEntry>& menuEntries() {
    // Built on the first call only; every later call returns the same vector, so a kept reference
    // stays valid.
    static const std::vector<MenuEntry> entries = makeMenuEntries();
    return entries;
}
