#include "stamps/stamps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "document/objectTransfer.h"
#include "document/outputDocument.h"
#include "platform/numbers.h"
#include "platform/winAnsi.h"
#include "stamps/stampResources.h"
#include "syntax/pdfObject.h"
#include "syntax/tokens.h"

namespace colvane {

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

S_stampStyle& textStyle(C_outputDocument& document) { return document.stamps().text; }
S_stampStyle& numberStyle(C_outputDocument& document) { return document.stamps().number; }

constexpr int32_t symbolFontIndex = 12;
constexpr int32_t dingbatsFontIndex = 13;
const char* const standardFonts[lastFontIndex + 1] = {
    "/Times-Roman", "/Times-Bold",      "/Times-Italic",        "/Times-BoldItalic",
    "/Helvetica",   "/Helvetica-Bold",  "/Helvetica-Oblique",   "/Helvetica-BoldOblique",
    "/Courier",     "/Courier-Oblique", "/Courier-BoldOblique", "/Courier-Bold",
    "/Symbol",      "/ZapfDingbats"};

// Writes the font object of a stamp; its number, 0 when the output takes no object.
int32_t writeStampFont(C_outputDocument& document, int32_t index) {
    if (index < 0 || index > lastFontIndex) index = defaultFontIndex;
    const char* name = standardFonts[index];
    C_pdfObject font;
    font.addEntry("/Type", "/Font", 5, 0);
    font.addEntry("/BaseFont", name, std::strlen(name), 0);
    font.addEntry("/Subtype", "/Type1", 6, 0);
    // Symbol and ZapfDingbats draw their glyphs only through their own built-in encoding.
    if (index != symbolFontIndex && index != dingbatsFontIndex)
        font.addEntry("/Encoding", "/WinAnsiEncoding", 16, 0);
    return writeObject(document, font);
}

// The most digits after the point of a stamp position moved by a page's corner.
constexpr int coordinateDecimals = 4;

// A stamp position moved by a corner: written as an integer where it is one.
void appendCoordinate(std::string& out, int32_t position, double shift) {
    const double moved = position + shift;
    if (shift == 0.0 || (moved == std::floor(moved) && std::fabs(moved) < 1e15)) {
        platform::appendInteger(out, shift == 0.0 ? position : static_cast<int64_t>(moved));
        return;
    }
    std::string digits;
    platform::appendFixed(digits, moved, coordinateDecimals);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
    out += digits;
}

std::string fontReference(const char* resource, int32_t number) {
    std::string reference = resource;
    reference += ' ';
    platform::appendInteger(reference, number);
    reference += " 0 R";
    return reference;
}

int32_t writeStream(C_outputDocument& document, const std::string& content) {
    C_pdfObject stream;
    stream.appendStreamData(content.data(), content.size());
    return writeObject(document, stream);
}

void appendReference(std::string& out, int32_t number) {
    if (out.size() > 1) out += ' ';
    platform::appendInteger(out, number);
    out += " 0 R";
}

// What the page's own /Contents value (output form) draws, as the elements of an array:
// the array's, those of an array object it refers to, or the one stream it refers to.
std::string ownContents(C_outputDocument& output, const std::string& value) {
    const char* t = value.data();
    size_t start = skipWhite(t, 0, value.size());
    std::string_view v(t + start, value.size() - start);
    std::string resolved;
    if (v.empty()) return std::string();
    if (v[0] != '[') {
        // "N G R": a content stream, or an array object of them.
        int64_t number = 0;
        size_t after = readUnsigned(v.data(), 0, v.size(), number);
        size_t r = after == 0 ? std::string_view::npos : v.find('R', after);
        if (after == 0 || r == std::string_view::npos) return std::string();
        if (!readContainerObject(output, static_cast<int32_t>(number), resolved) ||
            resolved[0] != '[')
            return std::string(v.substr(0, r + 1));
        v = resolved;
    }
    size_t end = valueEnd(v.data(), 0, v.size());
    std::string_view elements = v.substr(1, end > 1 ? end - 1 : 0);
    if (!elements.empty() && elements.back() == ']') elements.remove_suffix(1);
    size_t first = skipWhite(elements.data(), 0, elements.size());
    size_t last = elements.size();
    while (last > first && isWhite(static_cast<unsigned char>(elements[last - 1]))) --last;
    return std::string(elements.substr(first, last - first));
}

// The numbers of an array value "[a b c d]" (a reference to an array object is read from
// the output); false for anything else.
bool readBox(C_outputDocument& output, const std::string& value, double (&box)[4]) {
    std::string resolved;
    const char* t = value.c_str();
    size_t at = skipWhite(t, 0, value.size());
    if (at < value.size() && value[at] != '[') {
        int64_t number = 0;
        if (readUnsigned(t, at, value.size(), number) == 0 || number > INT32_MAX ||
            !readContainerObject(output, static_cast<int32_t>(number), resolved))
            return false;
        t = resolved.c_str();
        at = 0;
    }
    if (t[at] != '[') return false;
    const char* p = t + at + 1;
    for (double& corner : box) {
        const char* end = p;
        corner = platform::readDecimal(p, &end);
        if (end == p || !std::isfinite(corner)) return false;
        p = end;
    }
    return true;
}

// The lower-left corner of what the page shows: that of its CropBox, else of its
// MediaBox, both inherited as the page's entries hold them.
S_stampOrigin pageOrigin(C_outputDocument& output, const std::vector<pageEntry>& entries) {
    const pageEntry* media = nullptr;
    const pageEntry* crop = nullptr;
    for (const pageEntry& e : entries) {
        if (e.keyId == keyMediaBox) media = &e;
        if (e.keyId == keyCropBox) crop = &e;
    }
    double box[4] = {0, 0, 0, 0};
    S_stampOrigin origin;
    if ((crop != nullptr && readBox(output, crop->value, box)) ||
        (media != nullptr && readBox(output, media->value, box))) {
        origin.x = std::min(box[0], box[2]);
        origin.y = std::min(box[1], box[3]);
    }
    return origin;
}

// The text stamp's stream for a page whose box starts at `origin` and whose text font is
// `name`: the shared one at 0 0 under /F256, one per other corner and name.
int32_t textStream(C_outputDocument& output, const S_stampOrigin& origin, const std::string& name) {
    S_stampSettings& stamps = output.stamps();
    if (origin.isZero() && name == S_stampFontNames().text) return stamps.textStreamObject;
    auto key = std::make_tuple(origin.x, origin.y, name);
    auto found = stamps.otherTextStreams.find(key);
    if (found != stamps.otherTextStreams.end()) return found->second;
    const int32_t number = writeStream(
        output,
        stampContent(name.c_str(), stamps.text, stampTextOperand(stamps.stampText), origin));
    if (number != 0) stamps.otherTextStreams.emplace(std::move(key), number);
    return number;
}

// The /Contents extension: the page's own content inside q ... Q, so that a
// transformation it leaves in force does not move the stamps, then the page number, then
// the text.
void extendContents(C_outputDocument& output, std::vector<pageEntry>& entries,
                    const S_stampFontNames& names) {
    S_stampSettings& stamps = output.stamps();
    pageEntry* contents = nullptr;
    for (pageEntry& e : entries)
        if (e.keyId == keyContents) contents = &e;
    if (contents == nullptr) return;
    if (stamps.saveStateObject == 0) stamps.saveStateObject = writeStream(output, "q\r\n");
    if (stamps.restoreStateObject == 0)
        stamps.restoreStateObject = writeStream(output, "\r\nQ\r\n");
    std::string own = ownContents(output, contents->value);
    const S_stampOrigin origin = pageOrigin(output, entries);
    bool wrapped = stamps.saveStateObject != 0 && stamps.restoreStateObject != 0;
    std::string value = "[";
    if (wrapped) appendReference(value, stamps.saveStateObject);
    if (!own.empty()) {
        if (value.size() > 1) value += ' ';
        value += own;
    }
    if (wrapped) appendReference(value, stamps.restoreStateObject);
    if (stamps.numberingOn) {
        int64_t printed = static_cast<int64_t>(output.pageCount()) + stamps.firstNumber;
        std::string operand = "(";
        platform::appendInteger(operand, printed);
        operand += ')';
        int32_t number =
            writeStream(output, stampContent(names.number.c_str(), stamps.number, operand, origin));
        if (number != 0) appendReference(value, number);
    }
    if (stamps.textStampOn && stamps.textStreamObject != 0) {
        const int32_t text = textStream(output, origin, names.text);
        if (text != 0) appendReference(value, text);
    }
    value += ']';
    contents->value = std::move(value);
}

void mergeStampResources(C_outputDocument& output, std::vector<pageEntry>& entries,
                         const S_stampFontNames& names) {
    const std::string stamp = stampResourcesText(output.stamps(), names);
    for (pageEntry& e : entries) {
        if (e.keyId != keyResources) continue;
        e.value = mergeResources(&output, e.value, stamp);
        return;
    }
    // Without resources of its own or inherited, the page still lists the stamp's.
    entries.push_back({keyNameById(keyResources, pageKeys), keyResources,
                       mergeResources(&output, std::string_view(), stamp)});
}

}  // namespace

std::string stampTextOperand(const std::string& text) {
    const std::string bytes = platform::winAnsiFromCommandLine(text);
    std::string operand = "(";
    for (char c : bytes) {
        char escape = encodeEscape(static_cast<unsigned char>(c));
        if (escape != 0) {
            operand += '\\';
            operand += escape;
        } else {
            operand += c;
        }
    }
    operand += ')';
    return operand;
}

std::string stampContent(const char* font, const S_stampStyle& style, const std::string& operand,
                         const S_stampOrigin& origin) {
    constexpr int decimals = 1;
    const double angle = style.angle;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    std::string out = "BT\r\n  ";
    out += font;
    out += ' ';
    platform::appendInteger(out, style.size);
    out += " Tf\r\n  ";
    for (float component : style.color) {
        platform::appendFixed(out, component, decimals);
        out += ' ';
    }
    out += "rg\r\n  ";
    for (double coefficient : {cosine, sine, -sine, cosine}) {
        platform::appendFixed(out, coefficient, decimals);
        out += ' ';
    }
    appendCoordinate(out, style.x, origin.x);
    out += ' ';
    appendCoordinate(out, style.y, origin.y);
    out += " Tm\r\n  0 Tr\r\n  ";
    out += operand;
    out += " Tj\r\nET";
    return out;
}

double setTextAngle(C_outputDocument& document, double degrees) {
    return storeAngle(textStyle(document), degrees);
}
int32_t setTextX(C_outputDocument& document, int32_t x) { return textStyle(document).x = x; }
int32_t setTextY(C_outputDocument& document, int32_t y) { return textStyle(document).y = y; }
int32_t setTextSize(C_outputDocument& document, int32_t size) {
    return textStyle(document).size = size;
}
void setTextColor(C_outputDocument& document, const char* text) {
    storeColor(textStyle(document), text);
}
int32_t setTextFont(C_outputDocument& document, int32_t index) {
    return storeFont(textStyle(document), index);
}
const char* setStampText(C_outputDocument& document, const char* text) {
    if (!document.isOpen()) return nullptr;
    S_stampSettings& stamps = document.stamps();
    stamps.textStampOn = false;
    stamps.stampText.clear();
    if (text == nullptr || *text == '\0') return nullptr;
    try {
        stamps.stampText = text;
        if (stamps.textFontObject == 0) {
            stamps.textFontObject = writeStampFont(document, stamps.text.fontIndex);
            if (stamps.textFontObject == 0) return nullptr;
            stamps.textFontRef = fontReference("/F256", stamps.textFontObject);
        }
        // One stream, shared by every stamped page of the output.
        stamps.textStreamObject = writeStream(
            document, stampContent("/F256", stamps.text, stampTextOperand(stamps.stampText)));
    } catch (const std::exception&) {
        stamps.textStreamObject = 0;
    }
    stamps.textStampOn = stamps.textStreamObject != 0;
    return stamps.textStampOn ? text : nullptr;
}

double setNumberAngle(C_outputDocument& document, double degrees) {
    return storeAngle(numberStyle(document), degrees);
}
int32_t setNumberX(C_outputDocument& document, int32_t x) { return numberStyle(document).x = x; }
int32_t setNumberY(C_outputDocument& document, int32_t y) { return numberStyle(document).y = y; }
int32_t setNumberSize(C_outputDocument& document, int32_t size) {
    return numberStyle(document).size = size;
}
void setNumberColor(C_outputDocument& document, const char* text) {
    storeColor(numberStyle(document), text);
}
int32_t setNumberFont(C_outputDocument& document, int32_t index) {
    return storeFont(numberStyle(document), index);
}
bool enableNumbering(C_outputDocument& document, int32_t flag) {
    S_stampSettings& stamps = document.stamps();
    if (!document.isOpen() || flag == 0) return stamps.numberingOn = false;
    if (stamps.numberFontObject == 0) {
        stamps.numberFontObject = writeStampFont(document, stamps.number.fontIndex);
        if (stamps.numberFontObject == 0) return stamps.numberingOn = false;
        stamps.numberFontRef = fontReference("/F255", stamps.numberFontObject);
    }
    return stamps.numberingOn = true;
}
int32_t setFirstNumber(C_outputDocument& document, int32_t first) {
    return document.stamps().firstNumber = first;
}

int32_t setRotation(C_outputDocument& document, int32_t angle) {
    if (isQuarterTurn(angle)) document.stamps().rotation = angle;
    return document.stamps().rotation;
}

void stampPage(C_outputDocument& output, std::vector<pageEntry>& entries) {
    try {
        S_stampFontNames names;
        for (const pageEntry& e : entries)
            if (e.keyId == keyResources) names = stampFontNames(output, e.value);
        extendContents(output, entries, names);
        mergeStampResources(output, entries, names);
    } catch (const std::exception&) {
        // Without the memory for the stamps, the page is written as collected.
    }
}

}  // namespace colvane
