// Page-number and text stamps of an output document, and its global rotation.
// Setters return the value they stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/pageNode.h"
#include "document/stampSettings.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;

double setTextAngle(C_outputDocument& document, double degrees);
int32_t setTextX(C_outputDocument& document, int32_t x);
int32_t setTextY(C_outputDocument& document, int32_t y);
int32_t setTextSize(C_outputDocument& document, int32_t size);
void setTextColor(C_outputDocument& document, const char* text);
int32_t setTextFont(C_outputDocument& document, int32_t index);
// Null when the document is not open or the text is empty.
const char* setStampText(C_outputDocument& document, const char* text);
int32_t setNumberX(C_outputDocument& document, int32_t x);
int32_t setNumberY(C_outputDocument& document, int32_t y);
int32_t setNumberSize(C_outputDocument& document, int32_t size);
void setNumberColor(C_outputDocument& document, const char* text);
int32_t setNumberFont(C_outputDocument& document, int32_t index);
bool enableNumbering(C_outputDocument& document, int32_t flag);
int32_t setFirstNumber(C_outputDocument& document, int32_t first);
double setNumberAngle(C_outputDocument& document, double degrees);
// Only 90, 180 and 270 are stored; otherwise the rotation stays and is returned.
int32_t setRotation(C_outputDocument& document, int32_t angle);

// The content of a stamp: `operand` (a PDF string) drawn with font resource `font` in
// the style's size, colour and angle at its position, counted from `origin`.
std::string stampContent(const char* font, const S_stampStyle& style, const std::string& operand,
                         const S_stampOrigin& origin = S_stampOrigin());
// The text as a PDF literal string in the standard fonts' encoding.
std::string stampTextOperand(const std::string& text);

// Steps of page insertion when the output stamps pages.
// Prepares the page's own /Resources value (input form), when it is not a reference
// written with one blank, before its transfer: the text to transfer in its place.
// `pageObject` is the page's number in the input, for the console.
std::string prepareStampResources(C_outputDocument& output, C_inputDocument& input,
                                  int32_t pageObject, const std::string& value);
// Extends /Contents with the stamps and merges the stamp resources into /Resources of
// the page's collected entries (output form).
void stampPage(C_outputDocument& output, std::vector<pageEntry>& entries);

}  // namespace colvane
