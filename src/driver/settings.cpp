#include "driver/settings.h"

#include <pcre2.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "document/stampSettings.h"
#include "filelist/strMatcher.h"
#include "platform/text.h"

namespace colvane {

int readOptionNumber(const char* text) {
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
        case 'J':
            return colJson;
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
            style.fontIndex = readOptionNumber(value);
            break;
        case 'o':
            style.angleText = value;
            break;
        case 's':
            style.size = readOptionNumber(value);
            break;
        case 'x':
            style.x = readOptionNumber(value);
            break;
        case 'y':
            style.y = readOptionNumber(value);
            break;
        default:
            break;
    }
}

// One argument as the option groups read it: its letter, the letter after it, and the
// text from the third and from the fourth character.
struct S_option {
    std::string& arg;
    char letter;
    char sub;
    const char* value;
    const char* subValue;
    int index;  // in the command line, the program's name being 0
};

// The value of a file-name option (after its two letters) as the program holds names;
// the argument's own copy takes it where that differs.
const char* fileNameValue(const S_option& o) {
    const std::string typed = o.arg.substr(2);
    const std::string name = platform::fileNameFromCommandLine(typed, o.index, 2);
    if (name != typed) o.arg = o.arg.substr(0, 2) + name;
    return o.arg.c_str() + 2;
}

// Each group handles its own letters; false when the reading stops here.
using optionHandler = bool (*)(S_settings& s, const S_option& o);

bool stopWithUsage(S_settings& s) {
    s.runMode = RunMode::usage;
    return false;
}

// Which files are listed, in which order, and which of their pages are taken.
bool parseInputOption(S_settings& s, const S_option& o) {
    switch (o.letter) {
        case 'a':
            s.listFlags &= ~(sortAscending | sortDescending);
            if (o.sub == 's') s.listFlags |= listPerAlternative;
            return true;
        case 'b':
            s.searchDirectory = fileNameValue(o);
            return true;
        case 'm':
            s.fileExpression = o.value;
            return true;
        case 'M':
            if (!s.haveMask) {
                s.haveMask = true;
                s.maskBuffer = convertMask(o.value);
                s.fileExpression = s.maskBuffer.c_str();
            }
            return true;
        case 'p':
            replaceAll(o.arg, ";,", ' ');
            s.pageSelection = o.arg.c_str() + 2;
            return true;
        case 'r':
            s.listFlags |= recurse;
            return true;
        case 'z':
            s.listFlags |= sortDescending;
            s.listFlags &= ~(sortAscending | listPerAlternative);
            return true;
        default:
            return stopWithUsage(s);
    }
}

// The output file, its split into parts, and its outlines.
bool parseOutputOption(S_settings& s, const S_option& o) {
    switch (o.letter) {
        case 'd':
            s.outputName = fileNameValue(o);
            return true;
        case 'i':
            s.outlinePerInput = true;
            return true;
        case 'k':
            s.compactOutput = true;
            return true;
        case 'l':
            if (o.sub == 'P') {
                s.runMode = RunMode::assembleSplit;
                s.splitPages = readOptionNumber(o.subValue);
            } else if (o.sub == 'S') {
                s.runMode = RunMode::assembleSplit;
            } else {
                return stopWithUsage(s);
            }
            return true;
        case 'o':
            if (o.sub == 'O')
                s.keepOutlines = true;
            else
                s.bookmarkFile = fileNameValue(o);
            return true;
        default:
            return stopWithUsage(s);
    }
}

bool parseSecurityOption(S_settings& s, const S_option& o) {
    switch (o.letter) {
        case 'c':
            switch (o.sub) {
                case 'A':
                    s.aes256 = true;
                    break;
                case 'L': {
                    int n = readOptionNumber(o.subValue);
                    s.keyLength = (n >= minKeyLength && n <= maxKeyLength) ? n : minKeyLength;
                    break;
                }
                case 'O':
                    s.ownerPassword = o.subValue;
                    break;
                case 'R':
                    s.restrictions = o.subValue;
                    break;
                case 'U':
                    s.userPassword = o.subValue;
                    break;
                default:
                    break;
            }
            return true;
        case 'x':
            s.noEncryption = true;
            return true;
        default:
            return stopWithUsage(s);
    }
}

// The text stamp, the page numbers and the rotation.
bool parseStampingOption(S_settings& s, const S_option& o) {
    switch (o.letter) {
        case 'n':
            s.numberingOn = true;
            return true;
        case 'N':
            if (o.sub == '0')
                s.firstNumber = readOptionNumber(o.subValue);
            else
                parseStampOption(s.numberStamp, o.sub, o.subValue);
            return true;
        case 'R': {
            int n = readOptionNumber(o.value);
            s.rotation = isQuarterTurn(n) ? n : 0;
            return true;
        }
        case 't':
            s.stampText = o.value;
            return true;
        case 'T':
            parseStampOption(s.textStamp, o.sub, o.subValue);
            return true;
        default:
            return stopWithUsage(s);
    }
}

// -s gives an information value after one of its letters, and the script file otherwise.
const char* infoKey(char sub) {
    switch (sub) {
        case 'A':
            return "/Author";
        case 'K':
            return "/Keywords";
        case 'S':
            return "/Subject";
        case 'T':
            return "/Title";
        default:
            return nullptr;
    }
}

// Document information, its listing and the update of existing files.
bool parseInformationOption(S_settings& s, const S_option& o) {
    switch (o.letter) {
        case 'g':
            for (const char* p = o.value; *p != '\0'; ++p) s.infoColumns |= columnBit(*p);
            return true;
        case 's':
            if (const char* key = infoKey(o.sub))
                addInfoPair(s, key, o.arg);
            else
                s.scriptFile = fileNameValue(o);
            return true;
        case 'u':
            s.runMode = RunMode::update;
            for (const char* p = o.value; *p != '\0'; ++p) {
                if (*p == 'K') s.keepBackup = false;
                if (*p == 'P') s.copyInfo = false;
            }
            return true;
        default:
            return stopWithUsage(s);
    }
}

// The console, the banner and the version.
bool parseProgramOption(S_settings& s, const S_option& o) {
    switch (o.letter) {
        case 'e':
            s.scriptStatus = true;
            return true;
        case 'S':
            s.console = nullptr;
            return true;
        case 'v':
            s.runMode = RunMode::showVersion;
            return false;
        case 'h':
            s.runMode = RunMode::usage;
            return false;
        default:
            return stopWithUsage(s);
    }
}

struct S_optionGroup {
    const char* letters;
    optionHandler parse;
};
constexpr S_optionGroup optionGroups[] = {
    {"abmMprz", parseInputOption},  {"diklo", parseOutputOption},    {"cx", parseSecurityOption},
    {"nNRtT", parseStampingOption}, {"gsu", parseInformationOption}, {"ehSv", parseProgramOption},
};

// Handles one argument; false when the reading stops here.
bool parseOption(S_settings& s, std::string& arg, int index) {
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return stopWithUsage(s);
    const S_option o{arg,
                     arg.size() > 1 ? arg[1] : '\0',
                     arg.size() > 2 ? arg[2] : '\0',
                     arg.c_str() + (arg.size() > 1 ? 2 : 1),
                     arg.c_str() + (arg.size() > 2 ? 3 : arg.size()),
                     index};
    if (o.letter == '\0') return stopWithUsage(s);
    for (const S_optionGroup& group : optionGroups)
        if (std::strchr(group.letters, o.letter) != nullptr) return group.parse(s, o);
    return stopWithUsage(s);
}

bool isOption(const char* arg, char letter) {
    return arg != nullptr && (arg[0] == '-' || arg[0] == '/') && arg[1] == letter;
}

// As parseOption, noting the argument that stopped the reading for being no option
// (-h stops it on purpose).
bool parseArgument(S_settings& s, std::string& arg, int index) {
    if (parseOption(s, arg, index)) return true;
    if (s.runMode == RunMode::usage && !isOption(arg.c_str(), 'h')) s.badArgument = arg.c_str();
    return false;
}

}  // namespace

bool asksScriptStatus(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (isOption(argv[i], 'e')) return true;
    return false;
}

void parseCommandLine(int argc, const char* const* argv, S_settings& s) {
    s.argumentCount = argc > 1 ? argc - 1 : 0;
    for (int i = 1; i < argc; ++i) {
        s.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
        if (!parseArgument(s, s.arguments.back(), i)) break;
    }
    if (asksScriptStatus(argc, argv)) s.scriptStatus = true;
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
