// The keys and the mouse in brief.
#include "app/input_help.h"

// No null entry ends the table; its length is known only through kInputHelpCount.
const InputHelp kInputHelp[] = {
    {"arrows, left drag", "move the picture: turn and tilt the view"},
    {"+ / -, middle drag", "zoom in / out (drag down to zoom in)"},
    {"wheel", "zoom in / out about the pointer"},
    {"space", "reset the view"},
    {"Page Down / Up", "next / previous picture in the file's folder"},
    {"o", "open a panorama in a file chooser"},
    {"g / b / f", "grid / motion blur / frame rate on or off"},
    {"F", "fullscreen on or off"},
    {"? a h", "about picture on or off"},
    {"i", "system information (then on the clipboard)"},
    {"right button", "menu"},
    {"q, Escape", "quit"},
};
// Derived from the array's size: the twelve entries give 12, and the count follows the table when
// lines are added or removed.
const int kInputHelpCount = static_cast<int>(sizeof kInputHelp / sizeof kInputHelp[0]);
