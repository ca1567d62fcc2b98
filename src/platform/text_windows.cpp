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

// The names the program holds are in the ANSI code page, as the command line gives them.
std::string utf8FromFileName(std::string_view name) {
    if (name.empty()) return std::string();
    try {
        const int length = static_cast<int>(name.size());
        const int units = MultiByteToWideChar(CP_ACP, 0, name.data(), length, nullptr, 0);
        if (units <= 0) return std::string();
        std::wstring wide(static_cast<size_t>(units), L'\0');
        MultiByteToWideChar(CP_ACP, 0, name.data(), length, &wide[0], units);
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) return std::string();
        std::string out(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &out[0], bytes, nullptr, nullptr);
        return out;
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace colvane::platform
