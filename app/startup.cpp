// Startup: from the command-line words to a window waiting in the event loop.
#include "app/startup.h"

#include <GL/glut.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/deferred_load.h"
#include "app/display.h"
#include "app/frame_signal.h"
#include "app/gl_start_state.h"
#include "app/memory_budgets.h"
#include "app/program_options.h"
#include "app/view_state.h"
#include "cmdline/arg_parser.h"
#include "diag/message_output.h"
#include "platform/color_depth.h"
#include "platform/resources.h"
#include "platform/store_directory.h"
#include "platform/store_file.h"

// The command line's state (app/program_options.h).
OptionValues options;
std::vector<ArgSpec> optionTable = makeOptionTable(options);
std::forward_list<ArgumentStorage> argumentStore;

namespace {

const char kDefaultPanorama[] = "#Test.jpg";

// The program's name in messages when the system gave none.
const char kProgramName[] = "orbisk";

// The options glutInit takes out of the argument vector wherever they stand.
const char* const kGlutOptionsWithValue[] = {"-display", "-geometry"};
const char* const kGlutFlags[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};

bool isGlutOptionWithValue(const char* word) {
    for (const char* option : kGlutOptionsWithValue)
        if (std::strcmp(word, option) == 0) return true;
    return false;
}

bool isGlutFlag(const char* word) {
    for (const char* option : kGlutFlags)
        if (std::strcmp(word, option) == 0) return true;
    return false;
}

// Keeps `words` in argumentStore until the process ends and returns the
// vector of their entries, ended by a null entry.
ArgumentVector keepArguments(std::vector<std::string> words) {
    argumentStore.emplace_front();
    ArgumentStorage& storage = argumentStore.front();
    storage.words = std::move(words);
    storage.entries.reserve(storage.words.size() + 1);
    for (std::string& word : storage.words) storage.entries.push_back(word.data());
    storage.entries.push_back(nullptr);
    return ArgumentVector{static_cast<int>(storage.entries.size() - 1), storage.entries.data()};
}

// The environment variable that switches the trace on.
const char kTraceVariable[] = "ORBISK_TRACE";

// Milliseconds from the start of the event loop to the first frame-rate report.
constexpr unsigned kRateReportDelayMs = 3000;

// Writes into `marker` (`size` bytes) the carets that, printed under
// `cmdline`, stand under the value that follows the first `tag` in it; empty
// when the tag is not in the (possibly cut) command line.
void markValueAfterTag(const char* cmdline, const char* tag, char* marker, size_t size) {
    marker[0] = '\0';
    const char* found = std::strstr(cmdline, tag);
    if (!found) return;
    const char* value = found + std::strlen(tag);
    while (*value && std::isspace(static_cast<unsigned char>(*value))) ++value;
    const char* end = value;
    while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
    const size_t column = static_cast<size_t>(value - cmdline);
    const size_t carets = end > value ? static_cast<size_t>(end - value) : 1;
    size_t n = 0;
    for (size_t i = 0; i < column && n + 1 < size; ++i) marker[n++] = ' ';
    for (size_t i = 0; i < carets && n + 1 < size; ++i) marker[n++] = '^';
    marker[n] = '\0';
}

// The parser stores any int for "-border", but only modes 0 to 2 have a tile
// source; anything else is refused here, naming the valid modes from the
// option's own description.
void refuseInvalidBorderType(const char* cmdline) {
    if (options.borderType >= 0 && options.borderType <= 2) return;
    const ArgSpec* record = nullptr;
    for (const ArgSpec& candidate : optionTable)
        if (candidate.value == &options.borderType) record = &candidate;
    const char* tag = record && record->tag ? record->tag : "";
    const char* label = record && record->argname ? record->argname : "";
    const char* description = record && record->description ? record->description : "";
    while (*description && std::isspace(static_cast<unsigned char>(*description))) ++description;

    char message[kArgTextBufferSize];
    char marker[kArgTextBufferSize];
    std::snprintf(message, sizeof message, "invalid %s%s argument (%s)", tag, label, description);
    markValueAfterTag(cmdline, tag, marker, sizeof marker);
    errorOutput("ERROR: %s\n       %s %s\n", cmdline, marker, message);
}

}  // namespace

ArgumentVector splitCommandLine(const char* program, int wordCount, const char* const* words) {
    std::vector<std::string> kept;
    const char* name = program ? program : "";
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    kept.emplace_back(*name ? name : kProgramName);
    for (int i = 0; i < wordCount; ++i) kept.emplace_back(words[i] ? words[i] : "");
    return keepArguments(std::move(kept));
}

ArgumentVector withoutGlutOptions(const ArgumentVector& args) {
    std::vector<std::string> kept;
    for (int i = 0; i < args.argc; ++i) {
        const char* word = args.argv[i] ? args.argv[i] : "";
        if (i > 0 && isGlutOptionWithValue(word)) {
            ++i;  // its value goes with it
            continue;
        }
        if (i > 0 && isGlutFlag(word)) continue;
        kept.emplace_back(word);
    }
    return keepArguments(std::move(kept));
}

void switchOnTrace(const char* categories) {
    const std::string chosen = categories ? categories : "";
    // "+" is how the message output spells every category.
    setDebugFlags(chosen == "all" ? "+" : chosen.c_str());
}

void removeStaleStoreFiles() {
    for (const StoreDirectory& directory : storeDirectoryCandidates())
        if (const int removed = removeStaleStores(directory.path))
            debugOutput('f', "removed the tile store files of killed runs in %s: %d\n", directory.path.c_str(),
                        removed);
}

bool colorDepthAccepted(int bitsPerPixel) { return bitsPerPixel == 0 || bitsPerPixel >= 15; }

void checkColorDepth() {
    if (!colorDepthAccepted(screenColorDepth())) errorOutput("Please change to 16 bit color depth or more!\n");
}

bool giveDefaultPanorama() {
    // The resource's name is the default panorama's without the leading '#'.
    const bool embedded = findEmbeddedResource(kDefaultPanorama + 1) != nullptr;
    if (embedded) optionTable.back().defaultstr = kDefaultPanorama;
    return embedded;
}

void processOptions(int argc, char** argv) {
    const bool defaultEmbedded = giveDefaultPanorama();

    const int optionCount = static_cast<int>(optionTable.size());
    if (argc == 1 && !defaultEmbedded)
        errorOutput("Usage: %s %s\n%s\n", argv[0], argSyntax(optionTable.data(), optionCount),
                    argGlossary(optionTable.data(), optionCount, "   "));

    char cmdline[kArgTextBufferSize];
    char message[kArgTextBufferSize];
    char marker[kArgTextBufferSize];
    if (!argParse(argc, argv, optionTable.data(), optionCount, cmdline, message, marker, kArgTextBufferSize))
        errorOutput("ERROR: %s\n       %s %s\n", cmdline, marker, message);
    refuseInvalidBorderType(cmdline);

    switchOnTrace(std::getenv(kTraceVariable));
}

void initWindow() {
    glutInitWindowSize(512, 384);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutCreateWindow("Orbisk");
    glutSetWindowTitle("Orbisk");
    if (options.fullscreen) glutFullScreen();

    glutReshapeFunc(onReshape);
    glutDisplayFunc(displayFirstFrame);
    glutIdleFunc(onIdle);
    glutTimerFunc(kRateReportDelayMs, onFpsTimer, 0);

    applyWindowGlState();
    decideMemoryBudgets();
    if (options.eyeDistance > 0.0) viewer->setEyeDistance(options.eyeDistance);
    enableFrameSignalFromEnvironment();
}

void displayFirstFrame() {
    displayLoading();
    createMenu();
}

void createMenu() {
    glutCreateMenu(onMenu);
    for (const MenuEntry& entry : menuEntries()) glutAddMenuEntry(entry.label.c_str(), entry.value);
    // GLUT gives the right button to the menu alone, so it never reaches onMouse.
    glutAttachMenu(GLUT_RIGHT_BUTTON);
}
