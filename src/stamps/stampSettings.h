// Stamp settings and state held by an output document.
#pragma once

#include <cstdint>
#include <string>

namespace colvane {

struct S_stampSettings {
    // Text stamp (/F256); an empty stampText means no text stamp.
    std::string stampText;
    bool textStampOn = false;
    int32_t textFontIndex = 4;
    float textAngle = 0.0f;  // radians
    int32_t textX = 10;
    int32_t textY = 10;
    int32_t textSize = 10;
    float textColor[3] = {0.0f, 0.0f, 0.0f};
    int32_t textFontObject = 0;
    std::string textFontRef;  // "/F256 %i 0 R"
    int32_t textStreamObject = 0;

    // Page number stamp (/F255).
    bool numberingOn = false;
    int32_t numberFontIndex = 4;
    float numberAngle = 0.0f;  // radians
    int32_t numberX = 10;
    int32_t numberY = 10;
    int32_t numberSize = 10;
    float numberColor[3] = {0.0f, 0.0f, 0.0f};
    int32_t firstNumber = 0;
    int32_t numberFontObject = 0;
    std::string numberFontRef;  // "/F255 %i 0 R"

    // Global rotation of the output: 0, 90, 180 or 270.
    int32_t rotation = 0;

    bool stamping() const { return textStampOn || numberingOn; }
};

}  // namespace colvane
