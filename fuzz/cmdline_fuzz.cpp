// The command line on arbitrary argument vectors: the arguments are the input split at
// NUL bytes. Only the reading is run (no mode touches the file system); the mask's
// translation and the output name, read as expressions, are compiled and matched the
// way the file list uses them, and the information values are turned into PDF text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "filelist/strMatcher.h"
#include "platform/text.h"

using namespace colvane;

namespace {

// Every text field must be a terminated string that ASan lets us read.
size_t touch(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    std::vector<std::string> texts{"colvane"};
    std::string current;
    for (size_t i = 0; i < size && texts.size() < 200; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() || texts.size() == 1) texts.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& t : texts) argv.push_back(t.c_str());
    argv.push_back(nullptr);

    S_settings s;
    parseCommandLine(static_cast<int>(texts.size()), argv.data(), s);

    if (s.infoPairCount < 0 || s.infoPairCount > infoPairSlots - 2 || s.infoPairCount % 2 != 0)
        __builtin_trap();
    if (s.infoPairs[s.infoPairCount] != nullptr) __builtin_trap();
    size_t total = 0;
    for (int i = 0; i < s.infoPairCount; ++i) total += touch(s.infoPairs[i]);
    // An information value outside ASCII becomes UTF-16BE after its byte-order mark.
    for (int i = 1; i < s.infoPairCount; i += 2) {
        std::string unicode;
        if (platform::pdfTextFromCommandLine(s.infoPairs[i], unicode)) {
            if (unicode.size() < 4 || unicode.size() % 2 != 0 ||
                unicode.compare(0, 2, "\xFE\xFF") != 0)
                __builtin_trap();
        } else if (!unicode.empty()) {
            __builtin_trap();
        }
    }
    for (const char* t : {s.searchDirectory, s.fileExpression, s.outputName, s.pageSelection,
                          s.scriptFile, s.bookmarkFile, s.userPassword, s.ownerPassword,
                          s.restrictions, s.stampText, s.textStamp.angleText, s.textStamp.colorText,
                          s.numberStamp.colorText, s.numberStamp.angleText, s.badArgument})
        total += touch(t);
    if (s.pageSelection != nullptr && std::strpbrk(s.pageSelection, ";,") != nullptr)
        __builtin_trap();
    if (s.keyLength != 0 && (s.keyLength < 5 || s.keyLength > 16)) __builtin_trap();
    if (s.rotation != 0 && s.rotation != 90 && s.rotation != 180 && s.rotation != 270)
        __builtin_trap();
    if (s.haveMask && s.maskBuffer.size() >= maskBufferSize) __builtin_trap();
    // The argument that stopped the reading is named only when the banner is the mode, or
    // a listing took its place; -e is seen wherever it stands.
    if (s.badArgument != nullptr && s.runMode != RunMode::usage && s.runMode != RunMode::listInfo)
        __builtin_trap();
    if (s.scriptStatus != asksScriptStatus(static_cast<int>(texts.size()), argv.data()))
        __builtin_trap();

    // A translated mask is ours, so it must compile and match in reasonable time; an
    // expression given with -m is the user's and is only compiled.
    if (s.haveMask) {
        strMatcher mask(s.maskBuffer.c_str(), false, strMatcher::ignoreCaseFlag);
        for (const char* name : {"a.pdf", "report 2024.PDF", "x", ""}) (void)mask.matches(name);
    }
    if (s.fileExpression != nullptr && !s.haveMask && std::strlen(s.fileExpression) < 200) {
        strMatcher expression(s.fileExpression, false, strMatcher::ignoreCaseFlag);
        (void)expression.patternCount();
    }
    if (s.outputName != nullptr && std::strlen(s.outputName) < 200) {
        strMatcher exclusion(s.outputName, false, strMatcher::ignoreCaseFlag);
        (void)exclusion.matches("a.pdf");
    }
    (void)readOptionNumber(s.textStamp.angleText);
    return total == static_cast<size_t>(-1);
}
