#include "stamps/stamps.h"

#include <cstring>

#include "document/pdfFile.h"
#include "platform/numbers.h"

namespace colvane {

// Only the settings are stored for now; drawing the stamps comes later.

namespace {

constexpr double maxAngleDegrees = 90.0;
constexpr double pi = 3.1415926535;
constexpr double degreesPerHalfTurn = 180.0;

// Angles beyond a quarter turn, negative or not a number are taken as none.
float storeAngle(S_stampStyle& style, double degrees) {
    if (!(degrees >= 0.0 && degrees <= maxAngleDegrees)) degrees = 0.0;
    return style.angle = static_cast<float>(degrees * pi / degreesPerHalfTurn);
}

int32_t storeFont(S_stampStyle& style, int32_t index) {
    return style.fontIndex = (index < 0 || index > lastFontIndex) ? defaultFontIndex : index;
}

constexpr int colorReads = 3;
constexpr double maxColorValue = 255.0;

// Up to three values from 0 to 255 separated by commas go to red, green and blue in
// turn. A negative value (or one that is not a number) takes no component but counts
// as one of the three read, and a component that gets no value keeps its own.
void storeColor(S_stampStyle& style, const char* text) {
    if (text == nullptr) return;
    int component = 0;
    for (int read = 0; read < colorReads && *text != '\0'; ++read) {
        double value = platform::readDecimal(text);
        const char* comma = std::strchr(text, ',');
        text = comma != nullptr ? comma + 1 : text + std::strlen(text);
        if (!(value >= 0.0)) continue;
        if (value > maxColorValue) value = maxColorValue;
        style.color[component++] = static_cast<float>(value / maxColorValue);
    }
}

S_stampStyle& textStyle(C_pdfFile& document) { return document.stamps().text; }
S_stampStyle& numberStyle(C_pdfFile& document) { return document.stamps().number; }

}  // namespace

double setTextAngle(C_pdfFile& document, double degrees) {
    return storeAngle(textStyle(document), degrees);
}
int32_t setTextX(C_pdfFile& document, int32_t x) { return textStyle(document).x = x; }
int32_t setTextY(C_pdfFile& document, int32_t y) { return textStyle(document).y = y; }
int32_t setTextSize(C_pdfFile& document, int32_t size) { return textStyle(document).size = size; }
void setTextColor(C_pdfFile& document, const char* text) { storeColor(textStyle(document), text); }
int32_t setTextFont(C_pdfFile& document, int32_t index) {
    return storeFont(textStyle(document), index);
}
const char* setStampText(C_pdfFile& document, const char* text) {
    // The text stamp is not drawn yet: nothing is stored, so that no page is stamped.
    (void)document;
    (void)text;
    return nullptr;
}

double setNumberAngle(C_pdfFile& document, double degrees) {
    return storeAngle(numberStyle(document), degrees);
}
int32_t setNumberX(C_pdfFile& document, int32_t x) { return numberStyle(document).x = x; }
int32_t setNumberY(C_pdfFile& document, int32_t y) { return numberStyle(document).y = y; }
int32_t setNumberSize(C_pdfFile& document, int32_t size) {
    return numberStyle(document).size = size;
}
void setNumberColor(C_pdfFile& document, const char* text) {
    storeColor(numberStyle(document), text);
}
int32_t setNumberFont(C_pdfFile& document, int32_t index) {
    return storeFont(numberStyle(document), index);
}
bool enableNumbering(C_pdfFile& document, int32_t flag) {
    // Page numbers are not drawn yet: numbering stays off, so that no page is stamped.
    (void)document;
    (void)flag;
    return false;
}
int32_t setFirstNumber(C_pdfFile& document, int32_t first) {
    return document.stamps().firstNumber = first;
}

int32_t setRotation(C_pdfFile& document, int32_t angle) {
    if (isQuarterTurn(angle)) document.stamps().rotation = angle;
    return document.stamps().rotation;
}

std::string prepareStampResources(C_pdfFile& output, C_pdfFile& input, const std::string& value) {
    // No stamp is enabled yet, so page insertion never calls the two steps below for
    // real; they keep the page as it is.
    (void)output;
    (void)input;
    return value;
}

void stampPage(C_pdfFile& output, std::vector<pageEntry>& entries) {
    (void)output;
    (void)entries;
}

}  // namespace colvane
