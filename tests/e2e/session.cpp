/*
 * Runs the program under test on its own X server and reads back what it shows. Session starts the
 * server, connects to it and launches the binary with ORBISK_FRAME_SIGNAL=1, so the program writes
 * a frame-state string onto its window that frameState reads and FrameState::parse splits. press,
 * pressButton and chooseMenuEntry count the inputs given, and waitForFrame accepts only a state
 * whose input count has caught up with them. waitForView and waitForLoadingScreen grab the window
 * and check the state again afterwards, so the grab belongs to the state that was accepted. The
 * remaining functions compare grabbed pixels with expected pictures, screens, menus and fades.
 */
#include "tests/e2e/session.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "image/data_source.h"
#include "image/tga_reader.h"

namespace {

// How often the published frame state is read while waiting for one.
constexpr int kFramePollMs = 5;

// frameState reads the program's state string from this property of its window.
const char kFrameProperty[] = "_ORBISK_FRAME";

}  // namespace

// Empty when ORBISK_BINARY is unset; the value goes to ChildProcess unchanged.
std::string orbiskBinary() {
    const char* path = std::getenv("ORBISK_BINARY");
    return path ? path : "";
}

// Joins the build's ORBISK_SOURCE_TREE and the relative path with a single slash.
std::string sourcePath(const std::string& relative) { return std::string(ORBISK_SOURCE_TREE) + "/" + relative; }

Session::Session(int width, int height, int depth, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment)
    : server_(width, height, depth) {
    // Without a running server no connection or child process is made, so x_ and process_ stay
    // empty.
    if (!server_.running()) return;
    x_ = std::make_unique<XConnection>(server_.display());
    std::vector<std::string> withSignal = environment;
    // Appended after the caller's entries; it makes the program publish the frame state that
    // waitForFrame polls.
    withSignal.emplace_back("ORBISK_FRAME_SIGNAL=1");
    process_ = std::make_unique<ChildProcess>(orbiskBinary(), args, server_.display(), withSignal);
}

Session::~Session() {
    // Only a started process has output to check; a sanitizer report or "runtime error:" in its
    // stderr fails the test when the session is destroyed, even if every check passed.
    if (!process_ || !process_->started()) return;
    const std::string err = process_->stderrText();
    if (err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos)
        ADD_FAILURE() << "the program reported a sanitizer finding:\n" << err;
}

Window Session::waitForWindow() {
    // Takes the first top-level window whose title begins with "Orbisk" and keeps it as window_,
    // the window that press, frameState and the grabs use; 0 when none appears in time.
    window_ = ::waitForWindow(x(), "Orbisk", kWindowTimeoutMs, TitleMatch::Prefix);
    return window_;
}

std::optional<int> Session::pressUntilExit(Window window, KeySym key, int timeoutMs) {
    // Presses the key again every half second until the process exits, so a press that was missed
    // is repeated; after the deadline a last zero-wait result is returned.
    const long long deadline = monotonicMs() + timeoutMs;
    while (monotonicMs() < deadline) {
        pressKey(x(), window, key);
        if (auto code = process_->waitForExit(500)) return code;
    }
    return process_->waitForExit(0);
}

void Session::press(KeySym key, int times) {
    // Each press adds to inputsGiven_, so the next waitForFrame wants a state that reports at
    // least that many handled inputs.
    for (int i = 0; i < times; ++i) {
        pressKey(x(), window_, key);
        ++inputsGiven_;
    }
}

void Session::pressButton(int button, bool down) {
    ::pressButton(x(), button, down);
    // The right button opens the menu and is no input of its own; a wheel
    // notch counts once, on its press.
    if (button == 1 || button == 2 || ((button == 4 || button == 5) && down)) ++inputsGiven_;
}

std::optional<FrameState> FrameState::parse(const std::string& text) {
    // Words before " file=" are key=value pairs, and everything after it is the file name
    // verbatim, spaces included. A word without '=', or a missing or unparsable field, gives
    // nothing; unknown keys are ignored and a repeated key keeps its last value.
    const size_t fileField = text.find(" file=");
    if (fileField == std::string::npos) return std::nullopt;
    std::map<std::string, std::string> fields;
    std::istringstream words(text.substr(0, fileField));
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos) return std::nullopt;
        fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    FrameState state;
    try {
        state.frame = static_cast<unsigned>(std::stoul(fields.at("frame")));
        state.inputs = std::stoi(fields.at("inputs"));
        state.screen = fields.at("screen");
        state.heading = std::stod(fields.at("heading"));
        state.pitch = std::stod(fields.at("pitch"));
        state.zoom = std::stod(fields.at("zoom"));
        state.alpha = std::stod(fields.at("alpha"));
        state.fading = fields.at("fading") == "1";
        state.grid = fields.at("grid") == "1";
        state.about = fields.at("about") == "1";
        state.framerate = fields.at("framerate") == "1";
        state.blur = fields.at("blur") == "1";
        state.fullscreen = fields.at("fullscreen") == "1";
        state.width = std::stoi(fields.at("width"));
        state.height = std::stoi(fields.at("height"));
        state.eye = std::stod(fields.at("eye"));
        state.hidden = fields.at("hidden") == "1";
        state.streaming = fields.at("streaming") == "1";
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // 6 is the length of " file=".
    state.file = text.substr(fileField + 6);
    return state;
}

std::optional<FrameState> Session::frameState() const {
    // With no window known yet there is nothing to read.
    if (!window_) return std::nullopt;
    const Atom property = XInternAtom(x(), kFrameProperty, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to 4096 32-bit units of the STRING property. When the format is not 8 the text is
    // empty, which parse rejects because " file=" is missing.
    if (XGetWindowProperty(x(), window_, property, 0, 4096, False, XA_STRING, &type, &format, &items, &after, &data) !=
            Success ||
        !data)
        return std::nullopt;
    const std::string text(reinterpret_cast<const char*>(data), format == 8 ? items : 0);
    XFree(data);
    return FrameState::parse(text);
}

std::optional<FrameState> Session::waitForFrame(const std::function<bool(const FrameState&)>& accept, int timeoutMs) {
    // Polls every 5 ms. A state is taken only when its input count has reached inputsGiven_, so a
    // frame drawn before the latest press does not pass; nothing is returned on timeout.
    for (const long long deadline = monotonicMs() + timeoutMs; monotonicMs() < deadline; usleep(kFramePollMs * 1000)) {
        const std::optional<FrameState> state = frameState();
        if (state && state->inputs >= inputsGiven_ && accept(*state)) return state;
    }
    return std::nullopt;
}

std::optional<WindowImage> Session::waitForView(const std::function<bool(const FrameState&)>& accept, int timeoutMs) {
    // A view must be at rest and, when a filter is given, must also pass that filter.
    const auto wanted = [&](const FrameState& state) { return state.atRest() && (!accept || accept(state)); };
    for (const long long deadline = monotonicMs() + timeoutMs; monotonicMs() < deadline;) {
        const std::optional<FrameState> shown = waitForFrame(wanted, static_cast<int>(deadline - monotonicMs()));
        if (!shown) return std::nullopt;
        std::optional<WindowImage> picture = grabWindow(x(), window_);
        if (!picture) return std::nullopt;
        // A frame of another state may have come in between: grab again.
        const std::optional<FrameState> after = frameState();
        // The grab is kept when the frame number did not change during it, or when the newer frame
        // is also a wanted one; otherwise the loop waits and grabs again until the deadline.
        if (after && (after->frame == shown->frame || wanted(*after))) return picture;
    }
    return std::nullopt;
}

std::optional<WindowImage> Session::waitForLoadingScreen() {
    // Same scheme as waitForView: a grab is kept only if the state read after it still says
    // "loading".
    for (const long long deadline = monotonicMs() + kViewTimeoutMs; monotonicMs() < deadline;) {
        const auto loading = [](const FrameState& state) { return state.screen == "loading"; };
        const std::optional<FrameState> shown = waitForFrame(loading, static_cast<int>(deadline - monotonicMs()));
        if (!shown) return std::nullopt;
        std::optional<WindowImage> picture = grabWindow(x(), window_);
        if (!picture) return std::nullopt;
        const std::optional<FrameState> after = frameState();
        if (after && loading(*after)) return picture;
    }
    return std::nullopt;
}

int colourDifference(const Rgb& a, const Rgb& b) {
    // The largest per-channel difference; for example (10,20,30) against (12,25,29) gives 5.
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

double changedShare(const WindowImage& a, const WindowImage& b, int tolerance) {
    // Pictures of different sizes, or empty ones, count as wholly changed (1.0).
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (colourDifference(a.pixels[i], b.pixels[i]) > tolerance) ++changed;
    return static_cast<double>(changed) / static_cast<double>(a.pixels.size());
}

bool inPictureQuad(int x, int y, int width, int height) {
    // The quad spans 0.3 to 0.7 of the width and 0.435 to 0.565 of the height counted from the
    // bottom, widened by a pixel each way; y counts from the top.
    const double fromBottom = height - 1 - y;
    return x >= 0.3 * width - 1 && x <= 0.7 * width + 1 && fromBottom >= 0.435 * height - 1 &&
           fromBottom <= 0.565 * height + 1;
}

bool inProgressBar(int x, int y, int width, int height) {
    const double fromBottom = height - 1 - y;
    return x >= 0.3 * width - 1 && x <= 0.7 * width + 1 && fromBottom >= 0.39 * height - 1 &&
           fromBottom <= 0.415 * height + 1;
}

// The row halfway through the bar (0.4025 from the bottom), counted from the top. For height 384:
// 0.4025 × 384 = 154.56, which truncates to 154, giving row 383 − 154 = 229.
int progressBarRow(int height) { return height - 1 - static_cast<int>(0.4025 * height); }

std::optional<double> progressBarShare(const WindowImage& middleRow) {
    // `middleRow` is a one-row grab. The scan runs from 3 pixels inside 0.3 of the width to 3
    // pixels inside 0.7. For width 512 that is 156 to 355, 199 pixels, of which 189 must be blue
    // (done) or grey near 217 (to do).
    if (middleRow.height < 1 || middleRow.width < 10) return std::nullopt;
    const auto isBlue = [](const Rgb& p) { return p.b > 180 && p.r < 80; };
    const auto isTrack = [](const Rgb& p) { return colourDifference(p, Rgb{217, 217, 217}) <= 6; };
    const int left = static_cast<int>(0.3 * middleRow.width) + 3;
    const int right = static_cast<int>(0.7 * middleRow.width) - 3;
    int blue = 0, track = 0;
    for (int x = left; x < right; ++x) {
        const Rgb& p = middleRow.at(x, 0);
        if (isBlue(p)) ++blue;
        if (isTrack(p)) ++track;
    }
    // Every pixel of the row inside the frame is either done or to do.
    if (blue + track < (right - left) * 95 / 100) return std::nullopt;
    return static_cast<double>(blue) / (right - left);
}

bool isLoadingScreen(const WindowImage& picture) {
    // Samples every fifth pixel from (2,2), skipping the quad and the bar. It is a loading screen
    // when at least 99% of the samples are within 2 of the corner colour.
    if (picture.width < 10 || picture.height < 10) return false;
    const Rgb background = picture.at(2, 2);
    int outside = 0, same = 0;
    for (int y = 2; y < picture.height; y += 5)
        for (int x = 2; x < picture.width; x += 5) {
            if (inPictureQuad(x, y, picture.width, picture.height) ||
                inProgressBar(x, y, picture.width, picture.height))
                continue;
            ++outside;
            if (colourDifference(picture.at(x, y), background) <= 2) ++same;
        }
    return same >= outside * 99 / 100;
}

int countPixels(const WindowImage& picture, const std::function<bool(const Rgb&)>& test) {
    return static_cast<int>(std::count_if(picture.pixels.begin(), picture.pixels.end(), test));
}

// A background for the mismatch functions that has the same colour everywhere.
std::function<Rgb(int, int)> uniform(const Rgb& colour) {
    return [colour](int, int) { return colour; };
}

namespace {

// The mean colour difference (each capped at 64) between the window's
// pixels, every `stepX` across and `stepY` down, and an RGBA picture's texel
// there (`texelAt`, null where the picture does not reach) laid over
// `background` by its alpha; 255 where nothing was compared.
double compositeMismatch(const WindowImage& window, int stepX, int stepY,
                         const std::function<Rgb(int x, int y)>& background,
                         const std::function<const unsigned char*(int x, int y)>& texelAt) {
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < window.height; y += stepY) {
        for (int x = 0; x < window.width; x += stepX) {
            const unsigned char* texel = texelAt(x, y);
            if (!texel) continue;
            // Texel alpha blends the texel over the background colour at that pixel, rounded to a
            // whole level.
            const double a = texel[3] / 255.0;
            const Rgb under = background(x, y);
            auto over = [&](unsigned char c, unsigned char b) {
                return static_cast<unsigned char>(std::lround(c * a + b * (1.0 - a)));
            };
            const Rgb expected{over(texel[0], under.r), over(texel[1], under.g), over(texel[2], under.b)};
            sum += std::min(colourDifference(window.at(x, y), expected), 64);
            ++count;
        }
    }
    // The mean counts only pixels that had a texel.
    return count ? sum / count : 255.0;
}

}  // namespace

double loadingPictureMismatch(const WindowImage& window, const std::function<Rgb(int x, int y)>& background) {
    const std::string path = sourcePath("resources/LOADING.TGA");
    FileDataSource source(path.c_str());
    const std::unique_ptr<Image> picture = TgaReader().read(source);
    // Only a four-component picture can be blended; anything else gives 255, as if nothing had
    // been compared.
    if (!picture || picture->components != 4) return 255.0;
    const int w = window.width, h = window.height;
    // The loading picture is scaled onto its quad: 0.4 of the window wide
    // from 0.3, 0.13 high from 0.435 up.
    return compositeMismatch(window, 3, 3, background, [&](int x, int y) -> const unsigned char* {
        // s and t are the place within the quad from 0 to 1, with t counted from the bottom as the
        // picture's rows are. For w = 512 and x = 256: s = (256.5 − 153.6) / 204.8 ≈ 0.50. Texels
        // in the outer 2% across and 5% up and down are left out.
        const double s = (x + 0.5 - 0.3 * w) / (0.4 * w);
        const double t = ((h - y - 0.5) - 0.435 * h) / (0.13 * h);
        if (s < 0.02 || s > 0.98 || t < 0.05 || t > 0.95) return nullptr;
        return picture->pixel(static_cast<int>(s * picture->width), static_cast<int>(t * picture->height));
    });
}

namespace {

// The about picture as the build drew it; null when it cannot be read.
std::unique_ptr<Image> readAboutPicture() {
    FileDataSource source(ORBISK_ABOUT_PICTURE);
    std::unique_ptr<Image> picture = TgaReader().read(source);
    if (!picture || picture->components != 4) return nullptr;
    return picture;
}

constexpr int kAboutWidth = 512;
constexpr int kAboutHeight = 320;

}  // namespace

bool inAboutPicture(int x, int y, int width, int height) {
    // Centred with integer division; top is counted from the window's top. For 800 × 600: left
    // 144, bottom 140, top 140.
    const int left = (width - kAboutWidth) / 2, bottom = (height - kAboutHeight) / 2;
    const int top = height - bottom - kAboutHeight;
    return x >= left - 1 && x <= left + kAboutWidth && y >= top - 1 && y <= top + kAboutHeight;
}

double aboutPictureMismatch(const WindowImage& window, const std::function<Rgb(int x, int y)>& background) {
    const std::unique_ptr<Image> picture = readAboutPicture();
    const int w = window.width, h = window.height;
    // An unreadable picture, a picture of another size, or a window smaller than the picture gives
    // 255.
    if (!picture || picture->width != kAboutWidth || picture->height != kAboutHeight || w < kAboutWidth ||
        h < kAboutHeight)
        return 255.0;
    const int left = (w - kAboutWidth) / 2, bottom = (h - kAboutHeight) / 2;
    // Centred at its own size, texel for pixel; the reader's rows count from
    // the bottom.
    return compositeMismatch(window, 3, 2, background, [&](int x, int y) -> const unsigned char* {
        // v turns the window row into a picture row counted from the bottom.
        const int u = x - left, v = (h - 1 - y) - bottom;
        if (u < 0 || u >= kAboutWidth || v < 0 || v >= kAboutHeight) return nullptr;
        return picture->pixel(u, v);
    });
}

int framesBetween(const std::vector<WindowImage>& frames, const WindowImage& from, const WindowImage& to) {
    std::vector<size_t> contrast;
    // Uses every seventh pixel whose green differs by more than 80 between `from` and `to`; with
    // fewer than 20 such pixels no frame can be judged.
    for (size_t i = 0; i < from.pixels.size() && i < to.pixels.size(); i += 7)
        if (std::abs(from.pixels[i].g - to.pixels[i].g) > 80) contrast.push_back(i);
    if (contrast.size() < 20) return 0;
    int between = 0;
    for (const WindowImage& frame : frames) {
        if (frame.pixels.size() != from.pixels.size()) continue;
        std::vector<double> ways;
        for (size_t i : contrast) {
            const double start = from.pixels[i].g, end = to.pixels[i].g;
            // The fraction of the way from start to end; for example start 40, end 200 and frame
            // 120 give 0.5. The divisor is never zero because every chosen pixel differs by over
            // 80.
            ways.push_back((frame.pixels[i].g - start) / (end - start));
        }
        std::nth_element(ways.begin(), ways.begin() + static_cast<long>(ways.size() / 2), ways.end());
        // The median of these fractions; a frame counts as between when it lies strictly inside
        // 0.25 to 0.75.
        const double way = ways[ways.size() / 2];
        if (way > 0.25 && way < 0.75) ++between;
    }
    return between;
}

::testing::AssertionResult chooseMenuEntry(Session& session, int index, int entryCount) {
    // The pointer goes inside the main window before the right button is held, so the press there
    // opens the popup menu.
    movePointer(session.x(), session.window(), 40, 40);
    pressButton(session.x(), 3, true);
    const Window menu = waitForWindow(session.x(), "freeglut menu", 5000);
    if (!menu) {
        pressButton(session.x(), 3, false);
        return ::testing::AssertionFailure() << "the popup menu did not open";
    }
    const auto size = windowSize(session.x(), menu);
    if (!size) return ::testing::AssertionFailure() << "the menu went away";
    // Points at the middle of entry `index` among `entryCount` equal rows; for example entry 1 of
    // 4 in a menu 100 high gives y = 300 / 8 = 37.
    movePointer(session.x(), menu, size->width / 2, size->height * (2 * index + 1) / (2 * entryCount));
    pressButton(session.x(), 3, false);
    // Releasing over the entry chooses it; counting it makes the next wait want the choice
    // handled.
    session.countInputs(1);
    // Polls every 20 ms for up to 5 s until the menu window is gone.
    for (const long long deadline = monotonicMs() + 5000; monotonicMs() < deadline; usleep(20000))
        if (!findWindowByTitle(session.x(), "freeglut menu")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the menu stayed open";
}
