#pragma once
// The one table of the viewer's commands: which keys run each one, its entry
// in the popup menu and its line in the help. The keyboard and special-key
// callbacks, the menu and the usage text all read it; nothing else lists
// keys.
#include <string>
#include <vector>

// A command's key when it is a special key: a GLUT_KEY_* value. Commands of
// key codes have none.
constexpr int kNoSpecialKey = -1;

// Menu entry values from here up stand for the special key GLUT_KEY_* that
// is the value less this base; below it, for the key code itself.
constexpr int kMenuSpecialKeyBase = 256;

struct Command {
    // The key codes that run it, the one the menu replays first; empty for a
    // special key. 'f' and 'F' are different commands.
    const char* keys;
    int specialKey;         // the special key that runs it, or kNoSpecialKey
    const char* menuLabel;  // its name in the popup menu; null: not in the menu
    const char* help;       // what the help says it does
    void (*run)();          // runs it; with the window's context current
};

// Every command, in the menu's and the help's order.
extern const Command kCommands[];
extern const int kCommandCount;

// The command of key code `key`; null when it has none (and for code 0).
const Command* commandForKey(unsigned char key);

// The command of special key `key` (GLUT_KEY_*); null when it has none.
const Command* commandForSpecialKey(int key);

// The keys of `command` as the help names them: its printable key codes in
// order, then the named ones ("space", "Escape"), or the special key's name
// ("Left arrow", "Page Down"), joined by ", ".
std::string keyNames(const Command& command);

// One entry of the right-button popup menu: its label and the value that
// choosing it replays (a key code, or kMenuSpecialKeyBase plus a special key).
struct MenuEntry {
    std::string label;
    int value;
};

// The menu's entries, from the commands that have a menu label, in table
// order: the label is the key in an eight-character column ("'q'" for a key
// code, its first printable one; "PgDn" for a special key), then the name;
// the value is the command's first key code or its special key.
const std::vector<MenuEntry>& menuEntries();
