#include <windows.h>

#include <exception>

#include "platform/text.h"

namespace colvane::platform {

// The Windows command line arrives in the ANSI code page (Windows-1252 on Western
// systems), single bytes as the console shows them: they stay as typed.
bool pdfTextFromCommandLine(std::string_view text, std::string& unicode) {
    (void)text;
    unicode.clear();
    return false;
}

namespace {

// `text` from one code page to another through UTF-16; "?" (no best fit: not a
// look-alike) for a character the target lacks. Empty when it cannot be converted.
std::string convert(std::string_view text, UINT from, UINT to) {
    if (text.empty()) return std::string();
    try {
        const int length = static_cast<int>(text.size());
        const int units = MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0);
        if (units <= 0) return std::string();
        std::wstring wide(static_cast<size_t>(units), L'\0');
        MultiByteToWideChar(from, 0, text.data(), length, &wide[0], units);
        const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
        const char* fallback = to == CP_UTF8 ? nullptr : "?";
        const int bytes =
            WideCharToMultiByte(to, flags, wide.data(), units, nullptr, 0, fallback, nullptr);
        if (bytes <= 0) return std::string();
        std::string out(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(to, flags, wide.data(), units, &out[0], bytes, fallback, nullptr);
        return out;
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace

std::string fileNameFromCommandLine(std::string_view text) {
    return convert(text, CP_ACP, CP_UTF8);
}

std::string consoleFileName(std::string_view name) { return convert(name, CP_UTF8, CP_ACP); }

}  // namespace colvane::platform
