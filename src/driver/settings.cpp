#include "driver/settings.h"

#include <pcre2.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "document/stampSettings.h"
#include "filelist/strMatcher.h"

namespace colvane {

int readNumber(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

namespace {

// -cL: the key length in bytes, 5 (40 bits) to 16 (128 bits); anything else gives 5.
constexpr int minKeyLength = 5;
constexpr int maxKeyLength = 16;

void replaceAll(std::string& text, const char* from, char to) {
    for (char& c : text)
        if (std::strchr(from, c) != nullptr && c != '\0') c = to;
}

// Appends one information pair; pairs beyond the seven that fit are ignored so that
// the list keeps its terminating null pair.
void addInfoPair(S_settings& s, const char* key, std::string& arg) {
    replaceAll(arg, "_", ' ');
    if (s.infoPairCount + 2 > infoPairSlots - 2) return;
    s.infoPairs[s.infoPairCount] = key;
    s.infoPairs[s.infoPairCount + 1] = arg.c_str() + 3;
    s.infoPairCount += 2;
}

int columnBit(char letter) {
    switch (letter) {
        case 'N':
            return colPageCount;
        case 'F':
            return colFileName;
        case 'C':
            return colSecurity;
        case 'H':
            return colHeader;
        case 'A':
            return colAuthor;
        case 'K':
            return colKeywords;
        case 'S':
            return colSubject;
        case 'T':
            return colTitle;
        case 'O':
            return colOutlines;
        default:
            return 0;
    }
}

// -T and -N give the same letters to the text stamp and to the page number; other
// letters set nothing.
void parseStampOption(S_stampOptions& style, char letter, const char* value) {
    switch (letter) {
        case 'c':
            style.colorText = value;
            break;
        case 'f':
            style.fontIndex = readNumber(value);
            break;
        case 'o':
            style.angleText = value;
            break;
        case 's':
            style.size = readNumber(value);
            break;
        case 'x':
            style.x = readNumber(value);
            break;
        case 'y':
            style.y = readNumber(value);
            break;
        default:
            break;
    }
}

// Handles one argument; false when the reading stops here.
bool parseArgument(S_settings& s, std::string& arg) {
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
        s.runMode = RunMode::usage;
        return false;
    }
    const char option = arg.size() > 1 ? arg[1] : '\0';
    const char sub = arg.size() > 2 ? arg[2] : '\0';
    const char* value = arg.c_str() + (arg.size() > 1 ? 2 : 1);  // from the third character
    const char* subValue = arg.c_str() + (arg.size() > 2 ? 3 : arg.size());  // from the fourth
    switch (option) {
        case 'a':
            s.listFlags &= ~(sortAscending | sortDescending);
            if (sub == 's') s.listFlags |= listPerAlternative;
            break;
        case 'b':
            s.searchDirectory = value;
            break;
        case 'c':
            switch (sub) {
                case 'A':
                    s.aes256 = true;
                    break;
                case 'L': {
                    int n = readNumber(subValue);
                    s.keyLength = (n >= minKeyLength && n <= maxKeyLength) ? n : minKeyLength;
                    break;
                }
                case 'O':
                    s.ownerPassword = subValue;
                    break;
                case 'R':
                    s.restrictions = subValue;
                    break;
                case 'U':
                    s.userPassword = subValue;
                    break;
                default:
                    break;
            }
            break;
        case 'd':
            s.outputName = value;
            break;
        case 'g':
            for (const char* p = value; *p != '\0'; ++p) s.infoColumns |= columnBit(*p);
            break;
        case 'h':
            s.runMode = RunMode::usage;
            return false;
        case 'l':
            if (sub == 'P') {
                s.runMode = RunMode::assembleSplit;
                s.splitPages = readNumber(subValue);
            } else if (sub == 'S') {
                s.runMode = RunMode::assembleSplit;
            } else {
                s.runMode = RunMode::usage;
                return false;
            }
            break;
        case 'm':
            s.fileExpression = value;
            break;
        case 'M':
            if (!s.haveMask) {
                s.haveMask = true;
                s.maskBuffer = convertMask(value);
                s.fileExpression = s.maskBuffer.c_str();
            }
            break;
        case 'n':
            s.numberingOn = true;
            break;
        case 'N':
            if (sub == '0')
                s.firstNumber = readNumber(subValue);
            else
                parseStampOption(s.numberStamp, sub, subValue);
            break;
        case 'o':
            if (sub == 'O')
                s.keepOutlines = true;
            else
                s.bookmarkFile = value;
            break;
        case 'p':
            replaceAll(arg, ";,", ' ');
            s.pageSelection = arg.c_str() + 2;
            break;
        case 'r':
            s.listFlags |= recurse;
            break;
        case 'R': {
            int n = readNumber(value);
            s.rotation = isQuarterTurn(n) ? n : 0;
            break;
        }
        case 's': {
            const char* key = nullptr;
            switch (sub) {
                case 'A':
                    key = "/Author";
                    break;
                case 'K':
                    key = "/Keywords";
                    break;
                case 'S':
                    key = "/Subject";
                    break;
                case 'T':
                    key = "/Title";
                    break;
                default:
                    break;
            }
            if (key != nullptr) {
                addInfoPair(s, key, arg);
            } else {
                s.scriptFile = value;
            }
            break;
        }
        case 'S':
            s.console = nullptr;
            break;
        case 't':
            s.stampText = value;
            break;
        case 'T':
            parseStampOption(s.textStamp, sub, subValue);
            break;
        case 'u':
            s.runMode = RunMode::update;
            for (const char* p = value; *p != '\0'; ++p) {
                if (*p == 'K') s.keepBackup = false;
                if (*p == 'P') s.copyInfo = false;
            }
            break;
        case 'v':
            s.runMode = RunMode::showVersion;
            return false;
        case 'x':
            s.noEncryption = true;
            break;
        case 'z':
            s.listFlags |= sortDescending;
            s.listFlags &= ~(sortAscending | listPerAlternative);
            break;
        default:
            s.runMode = RunMode::usage;
            return false;
    }
    return true;
}

}  // namespace

void parseCommandLine(int argc, const char* const* argv, S_settings& s) {
    s.argumentCount = argc > 1 ? argc - 1 : 0;
    for (int i = 1; i < argc; ++i) {
        s.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
        if (!parseArgument(s, s.arguments.back())) break;
    }
    if (s.infoColumns != 0) s.runMode = RunMode::listInfo;
}

void printBanner(FILE* stream) {
    if (stream == nullptr) return;
    // The library reports "10.42 2022-12-11"; the banner names the version alone.
    constexpr size_t versionTextSize = 64;
    char version[versionTextSize] = {};
    if (pcre2_config(PCRE2_CONFIG_VERSION, version) < 0) version[0] = '\0';
    version[sizeof version - 1] = '\0';
    if (char* blank = std::strchr(version, ' ')) *blank = '\0';
    std::fprintf(stream, "Colvane %s\r\nusing PCRE2 %s (https://www.pcre.org/)\r\nsee at %s",
                 COLVANE_VERSION, version, COLVANE_HOME_PAGE);
    std::fflush(stream);
}

}  // namespace colvane
