// Page-number and text stamps of an output document, and its global rotation.
// Setters return the value they stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/pageNode.h"

namespace colvane {

class C_pdfFile;

double setTextAngle(C_pdfFile& document, double degrees);
int32_t setTextX(C_pdfFile& document, int32_t x);
int32_t setTextY(C_pdfFile& document, int32_t y);
int32_t setTextSize(C_pdfFile& document, int32_t size);
void setTextColor(C_pdfFile& document, const char* text);
int32_t setTextFont(C_pdfFile& document, int32_t index);
// Null when the document is not open or the text is empty.
const char* setStampText(C_pdfFile& document, const char* text);
int32_t setNumberX(C_pdfFile& document, int32_t x);
int32_t setNumberY(C_pdfFile& document, int32_t y);
int32_t setNumberSize(C_pdfFile& document, int32_t size);
void setNumberColor(C_pdfFile& document, const char* text);
int32_t setNumberFont(C_pdfFile& document, int32_t index);
bool enableNumbering(C_pdfFile& document, int32_t flag);
int32_t setFirstNumber(C_pdfFile& document, int32_t first);
double setNumberAngle(C_pdfFile& document, double degrees);
// Only 90, 180 and 270 are stored; otherwise the rotation stays and is returned.
int32_t setRotation(C_pdfFile& document, int32_t angle);

// Steps of page insertion when the output stamps pages.
// Prepares a direct /Resources value of a stamped page before its transfer.
std::string prepareStampResources(C_pdfFile& output, C_pdfFile& input, const std::string& value);
// Extends /Contents and merges the stamp fonts into /Resources of the entries.
void stampPage(C_pdfFile& output, std::vector<pageEntry>& entries);

}  // namespace colvane
