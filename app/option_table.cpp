// The program's option records.
#include "app/option_table.h"

std::vector<ArgSpec> makeOptionTable(OptionValues& values) {
    return {
        {"-full", " yes|no", ARG_BOOL, &values.fullscreen, "no", "\t\t use Fullscreen", 0},
        {"-border", " type", ARG_INT, &values.borderType, "1", "\t\t 0=no Border, 1=SW-Border, 2=HW-Border", 0},
        {"-filter", " on|off", ARG_BOOL, &values.textureFilter, "on", "\t use bilinear Texturefiltering", 0},
        {"-tile", " size", ARG_INT, &values.requestedTileSize, "256", "\t\t Size of Texturetiles", 0},
        // Positional, so it must stay last: startup patches its default.
        {nullptr, " filename", ARG_STRING, values.panoramaName, nullptr, "\t\t Panorama to show",
         sizeof values.panoramaName},
    };
}
