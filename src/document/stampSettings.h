// Stamp settings and state held by an output document.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace colvane {

// The font a stamp uses unless told otherwise, and the last index of the 14 standard
// fonts; an index outside 0..lastFontIndex falls back to the default.
constexpr int32_t defaultFontIndex = 4;  // /Helvetica
constexpr int32_t lastFontIndex = 13;

// Where a stamp is drawn and how big, unless told otherwise.
constexpr int32_t defaultStampPosition = 10;
constexpr int32_t defaultStampSize = 10;

// How one stamp is drawn; the text stamp and the page number each have one.
struct S_stampStyle {
    int32_t fontIndex = defaultFontIndex;
    float angle = 0.0f;  // radians
    int32_t x = defaultStampPosition;
    int32_t y = defaultStampPosition;
    int32_t size = defaultStampSize;
    float color[3] = {0.0f, 0.0f, 0.0f};  // red, green, blue from 0 to 1
};

// The lower-left corner of a page's visible box, from which stamp positions count.
struct S_stampOrigin {
    double x = 0.0;
    double y = 0.0;
    bool isZero() const { return x == 0.0 && y == 0.0; }
};

// The resource names the stamp fonts take on a page: these, unless the page's own fonts
// already use them.
struct S_stampFontNames {
    std::string number = "/F255";
    std::string text = "/F256";
    bool isDefault() const { return number == "/F255" && text == "/F256"; }
};

// The only rotations of the output: quarter turns.
constexpr bool isQuarterTurn(int32_t degrees) {
    return degrees == 90 || degrees == 180 || degrees == 270;
}

struct S_stampSettings {
    S_stampStyle text;    // /F256
    S_stampStyle number;  // /F255

    // Text stamp; an empty stampText means no text stamp.
    std::string stampText;
    bool textStampOn = false;
    int32_t textFontObject = 0;
    std::string textFontRef;       // "/F256 %i 0 R"
    int32_t textStreamObject = 0;  // for pages whose box starts at 0 0
    // The text stamp's other streams: for pages whose box starts elsewhere, or whose fonts
    // take /F256, by that corner and the name the text font takes.
    std::map<std::tuple<double, double, std::string>, int32_t> otherTextStreams;

    // Page number stamp.
    bool numberingOn = false;
    int32_t firstNumber = 0;
    int32_t numberFontObject = 0;
    std::string numberFontRef;  // "/F255 %i 0 R"

    // The streams holding "q" and "Q" that put a stamped page's own content inside a saved
    // graphics state, so that the stamps are drawn in the page's untransformed space;
    // written once per output, at its first stamped page.
    int32_t saveStateObject = 0;
    int32_t restoreStateObject = 0;
    // Output numbers of font dictionaries written with the stamp fonts added, and the
    // names they took there where these are not the usual ones.
    std::unordered_set<int32_t> stampedFontDictionaries;
    std::unordered_map<int32_t, S_stampFontNames> stampedFontNames;

    // Global rotation of the output: 0, 90, 180 or 270.
    int32_t rotation = 0;

    bool stamping() const { return textStampOn || numberingOn; }
};

}  // namespace colvane
