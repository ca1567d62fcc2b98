#include <windows.h>

#include <exception>
#include <string>

#include "platform/pdfText.h"

namespace colvane::platform {

// Through UTF-16, into the code page the console shows (the ANSI one without a console);
// no best fit: a character the code page lacks is "?", not a look-alike.
std::string consoleTextFromPdf(std::string_view text) {
    const std::string utf8 = utf8FromPdfText(text);
    if (utf8.empty()) return utf8;
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = GetACP();
    if (codePage == CP_UTF8) return utf8;
    try {
        const int length = static_cast<int>(utf8.size());
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
        if (units <= 0) return std::string();
        std::wstring wide(static_cast<size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], units);
        const int bytes = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), units,
                                              nullptr, 0, "?", nullptr);
        if (bytes <= 0) return std::string();
        std::string out(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), units, &out[0], bytes, "?",
                            nullptr);
        return out;
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace colvane::platform
