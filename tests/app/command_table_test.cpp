// The one table of commands: no key runs two commands, the menu replays the
// keys of its own commands, and the help names every command's keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/glut.h>

#include <string>

#include "app/command_table.h"
#include "app/usage.h"

namespace {

using ::testing::HasSubstr;

TEST(CommandTable, NoKeyRunsTwoCommands) {
    for (int key = 1; key < 256; ++key) {
        int commands = 0;
        // For each byte code from 1 to 255, counts how many commands list it among their keys;
        // code 0 is left out because it ends each key string, so it can never be listed.
        for (int i = 0; i < kCommandCount; ++i)
            for (const char* c = kCommands[i].keys; *c; ++c) commands += static_cast<unsigned char>(*c) == key;
        EXPECT_LE(commands, 1) << "key code " << key;
    }
    // Compares each pair of special keys once, skipping commands that have none, so kNoSpecialKey
    // may be shared while every real special key belongs to one command.
    for (int i = 0; i < kCommandCount; ++i) {
        if (kCommands[i].specialKey == kNoSpecialKey) continue;
        for (int j = i + 1; j < kCommandCount; ++j)
            EXPECT_NE(kCommands[j].specialKey, kCommands[i].specialKey) << kCommands[i].help;
    }
}

// A command with a special key must have an empty key string and must be found through that
// special key. Any other command needs at least one key, and each of its keys must lead back to
// this very entry by address.
TEST(CommandTable, EveryCommandHasAKeyAndEveryKeyFindsItsCommand) {
    for (int i = 0; i < kCommandCount; ++i) {
        const Command& command = kCommands[i];
        SCOPED_TRACE(command.help);
        ASSERT_NE(command.run, nullptr);
        if (command.specialKey != kNoSpecialKey) {
            EXPECT_EQ(command.keys[0], '\0');
            EXPECT_EQ(commandForSpecialKey(command.specialKey), &command);
            continue;
        }
        ASSERT_NE(command.keys[0], '\0') << "no key runs it";
        for (const char* c = command.keys; *c; ++c) EXPECT_EQ(commandForKey(static_cast<unsigned char>(*c)), &command);
    }
    // Zero, 'x' and F1 run no command, so each lookup must give null.
    EXPECT_EQ(commandForKey('\0'), nullptr);
    EXPECT_EQ(commandForKey('x'), nullptr);
    EXPECT_EQ(commandForSpecialKey(GLUT_KEY_F1), nullptr);
}

TEST(CommandTable, EveryMenuEntryReplaysAKeyOfTheCommandItNames) {
    int inMenu = 0;
    for (int i = 0; i < kCommandCount; ++i) inMenu += kCommands[i].menuLabel != nullptr;
    // The menu holds exactly one entry per command that has a menu label, no more and no fewer.
    ASSERT_EQ(static_cast<int>(menuEntries().size()), inMenu);
    for (const MenuEntry& entry : menuEntries()) {
        SCOPED_TRACE(entry.label);
        // Values at or above kMenuSpecialKeyBase hold a special key as an offset from that base;
        // smaller values are plain key codes.
        const Command* command = entry.value >= kMenuSpecialKeyBase
                                     ? commandForSpecialKey(entry.value - kMenuSpecialKeyBase)
                                     : commandForKey(static_cast<unsigned char>(entry.value));
        ASSERT_NE(command, nullptr);
        ASSERT_NE(command->menuLabel, nullptr);
        // The label's first eight characters are skipped, and what follows must equal the
        // command's menu label.
        EXPECT_EQ(entry.label.substr(8), command->menuLabel);
    }
}

// The help's first column for some commands, as a user reads it.
struct KeyNamesCase {
    const char* menuLabel;
    const char* names;
};

// Several keys are joined with ", ", and keys without a printable character, such as space, Escape
// and Page Down, are written out by name.
const KeyNamesCase kKeyNamesCases[] = {
    {"About", "?, a, A, h, H"}, {"Reset", "space"},          {"Exit", "q, Q, Escape"},
    {"Zoom In", "+"},           {"Next Panorama", "Page Down"}, {"Framerate", "f"},
};

TEST(CommandTable, HelpNamesTheKeysOfEveryCommand) {
    const std::string help = usageText();
    for (const KeyNamesCase& c : kKeyNamesCases) {
        SCOPED_TRACE(c.menuLabel);
        const Command* command = nullptr;
        for (int i = 0; i < kCommandCount; ++i)
            if (kCommands[i].menuLabel && std::string(kCommands[i].menuLabel) == c.menuLabel) command = &kCommands[i];
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(keyNames(*command), c.names);
    }
    for (int i = 0; i < kCommandCount; ++i) {
        std::string column = keyNames(kCommands[i]);
        // resize pads a shorter column with spaces to 20 characters but would cut a longer one, so
        // a help line then matches only if the help pads it the same way.
        column.resize(20, ' ');
        EXPECT_THAT(help, HasSubstr("\n  " + column + kCommands[i].help + "\n"));
    }
}

}  // namespace
