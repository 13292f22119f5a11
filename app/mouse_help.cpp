// The mouse in brief.
#include "app/mouse_help.h"

const MouseHelp kMouseHelp[] = {
    {"left drag", "move the picture with the pointer"},
    {"middle drag", "zoom in (drag down) / out (drag up)"},
    {"wheel", "zoom in / out about the pointer"},
    {"right button", "menu"},
};
// Derived from the array's size: four entries give 4, following the table as lines change.
const int kMouseHelpCount = static_cast<int>(sizeof kMouseHelp / sizeof kMouseHelp[0]);
