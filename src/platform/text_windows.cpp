#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <exception>
#include <string>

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

std::string fileNameFromCommandLine(std::string_view text, int argument, size_t offset) {
    // The runtime's arguments are the wide ones in the code page, best fit included: a
    // wide argument that gives the typed bytes is the one typed.
    int count = 0;
    LPWSTR* wide = argument > 0 ? CommandLineToArgvW(GetCommandLineW(), &count) : nullptr;
    std::string name;
    if (wide != nullptr && argument < count && count == __argc) {
        const std::wstring whole(wide[argument]);
        if (offset <= whole.size()) {
            const std::wstring value = whole.substr(offset);
            const int units = static_cast<int>(value.size());
            std::string typed;
            std::string utf8;
            try {
                const int bytes = WideCharToMultiByte(CP_ACP, 0, value.data(), units, nullptr, 0,
                                                      nullptr, nullptr);
                if (bytes > 0) {
                    typed.assign(static_cast<size_t>(bytes), '\0');
                    WideCharToMultiByte(CP_ACP, 0, value.data(), units, &typed[0], bytes, nullptr,
                                        nullptr);
                }
                const int length = WideCharToMultiByte(CP_UTF8, 0, value.data(), units, nullptr, 0,
                                                       nullptr, nullptr);
                if (length > 0) {
                    utf8.assign(static_cast<size_t>(length), '\0');
                    WideCharToMultiByte(CP_UTF8, 0, value.data(), units, &utf8[0], length, nullptr,
                                        nullptr);
                }
            } catch (const std::exception&) {
                typed.clear();
            }
            if (typed == text && !utf8.empty()) name = utf8;
        }
    }
    if (wide != nullptr) LocalFree(wide);
    return name.empty() ? convert(text, CP_ACP, CP_UTF8) : name;
}

std::string consoleFileName(std::string_view name) { return convert(name, CP_UTF8, CP_ACP); }

}  // namespace colvane::platform
