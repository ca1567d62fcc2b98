#include "stamps/stamps.h"

#include "document/pdfFile.h"

namespace colvane {

// Only the settings are stored for now; drawing the stamps comes later.

double setTextAngle(C_pdfFile& document, double degrees) {
    if (!(degrees >= 0.0 && degrees <= 90.0)) degrees = 0.0;
    document.stamps().textAngle = static_cast<float>(degrees * 3.1415926535 / 180.0);
    return document.stamps().textAngle;
}
int32_t setTextX(C_pdfFile& document, int32_t x) { return document.stamps().textX = x; }
int32_t setTextY(C_pdfFile& document, int32_t y) { return document.stamps().textY = y; }
int32_t setTextSize(C_pdfFile& document, int32_t size) { return document.stamps().textSize = size; }
void setTextColor(C_pdfFile& document, const char* text) {
    (void)document;
    (void)text;
}
int32_t setTextFont(C_pdfFile& document, int32_t index) {
    return document.stamps().textFontIndex = (index < 0 || index > 13) ? 4 : index;
}
const char* setStampText(C_pdfFile& document, const char* text) {
    (void)document;
    (void)text;
    return nullptr;
}
int32_t setNumberX(C_pdfFile& document, int32_t x) { return document.stamps().numberX = x; }
int32_t setNumberY(C_pdfFile& document, int32_t y) { return document.stamps().numberY = y; }
int32_t setNumberSize(C_pdfFile& document, int32_t size) {
    return document.stamps().numberSize = size;
}
void setNumberColor(C_pdfFile& document, const char* text) {
    (void)document;
    (void)text;
}
int32_t setNumberFont(C_pdfFile& document, int32_t index) {
    return document.stamps().numberFontIndex = (index < 0 || index > 13) ? 4 : index;
}
bool enableNumbering(C_pdfFile& document, int32_t flag) {
    (void)document;
    (void)flag;
    return false;
}
int32_t setFirstNumber(C_pdfFile& document, int32_t first) {
    return document.stamps().firstNumber = first;
}
double setNumberAngle(C_pdfFile& document, double degrees) {
    if (!(degrees >= 0.0 && degrees <= 90.0)) degrees = 0.0;
    document.stamps().numberAngle = static_cast<float>(degrees * 3.1415926535 / 180.0);
    return document.stamps().numberAngle;
}
int32_t setRotation(C_pdfFile& document, int32_t angle) {
    if (angle == 90 || angle == 180 || angle == 270) document.stamps().rotation = angle;
    return document.stamps().rotation;
}

std::string prepareStampResources(C_pdfFile& output, C_pdfFile& input, const std::string& value) {
    (void)output;
    (void)input;
    return value;
}

void stampPage(C_pdfFile& output, std::vector<pageEntry>& entries) {
    (void)output;
    (void)entries;
}

}  // namespace colvane
