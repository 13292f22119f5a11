#include "image/xmp_panorama.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Expat hands over namespaced names as URI, separator, local name.
constexpr char kNameSeparator = ' ';
const char kGPanoPrefix[] = "http://ns.google.com/photos/1.0/panorama/ ";

// Each field's local name in the GPano namespace and where it is kept.
struct FieldName {
    const char* local;
    std::optional<std::string> PanoramaFields::*member;
};
const FieldName kFields[] = {
    {"ProjectionType", &PanoramaFields::projectionType},
    {"FullPanoWidthPixels", &PanoramaFields::fullPanoWidth},
    {"FullPanoHeightPixels", &PanoramaFields::fullPanoHeight},
    {"CroppedAreaImageWidthPixels", &PanoramaFields::croppedWidth},
    {"CroppedAreaImageHeightPixels", &PanoramaFields::croppedHeight},
    {"CroppedAreaLeftPixels", &PanoramaFields::croppedLeft},
    {"CroppedAreaTopPixels", &PanoramaFields::croppedTop},
    {"PoseHeadingDegrees", &PanoramaFields::poseHeading},
    {"InitialViewHeadingDegrees", &PanoramaFields::initialHeading},
    {"InitialViewPitchDegrees", &PanoramaFields::initialPitch},
    {"InitialHorizontalFOVDegrees", &PanoramaFields::initialFov},
};

// The element form's text is a number or a word; a field longer than this is
// neither and is kept only to be refused, so nothing grows without bound.
constexpr size_t kLongestFieldText = 64;

struct ReadState {
    PanoramaFields fields;
    // The field whose element is open, and its text so far.
    std::optional<std::string>* open = nullptr;
    std::string text;
    int depthInField = 0;
    bool markupInField = false;
};

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::optional<std::string>* fieldNamed(ReadState& state, const XML_Char* name) {
    const size_t prefix = sizeof kGPanoPrefix - 1;
    if (std::strncmp(name, kGPanoPrefix, prefix) != 0) return nullptr;
    for (const FieldName& f : kFields)
        if (std::strcmp(name + prefix, f.local) == 0) return &(state.fields.*f.member);
    return nullptr;
}

void store(ReadState& state, std::optional<std::string>& field, const std::string& text) {
    const std::string value = trimmed(text);
    if (field && *field != value) state.fields.contradictory = true;
    if (!field) field = value;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& state = *static_cast<ReadState*>(data);
    if (state.open) {
        // Markup inside a field makes it no plain number or word.
        ++state.depthInField;
        state.markupInField = true;
        return;
    }
    for (const XML_Char** a = attributes; a[0] && a[1]; a += 2)
        if (std::optional<std::string>* field = fieldNamed(state, a[0])) store(state, *field, a[1]);
    if (std::optional<std::string>* field = fieldNamed(state, name)) {
        state.open = field;
        state.text.clear();
        state.depthInField = 0;
        state.markupInField = false;
    }
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto& state = *static_cast<ReadState*>(data);
    if (!state.open) return;
    if (state.depthInField > 0) {
        --state.depthInField;
        return;
    }
    store(state, *state.open, state.markupInField ? std::string() : state.text);
    state.open = nullptr;
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    auto& state = *static_cast<ReadState*>(data);
    if (!state.open || length <= 0 || state.text.size() > kLongestFieldText) return;
    const size_t room = kLongestFieldText + 1 - state.text.size();
    state.text.append(text, std::min(static_cast<size_t>(length), room));
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool readPanoramaFields(const std::string& xmp, PanoramaFields& fields) {
    fields = PanoramaFields{};
    // Some writers close the packet with a C string's terminator, which is
    // no part of the XML.
    size_t length = xmp.size();
    while (length > 0 && xmp[length - 1] == '\0') --length;
    if (length == 0 || length > static_cast<size_t>(INT_MAX)) return false;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreateNS("UTF-8", kNameSeparator));
    if (!parser) return false;
    ReadState state;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    if (XML_Parse(parser.get(), xmp.data(), static_cast<int>(length), XML_TRUE) != XML_STATUS_OK) return false;
    fields = state.fields;
    return true;
}
