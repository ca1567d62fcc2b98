#include "security/encryptionDictionary.h"

#include "security/lexer.h"
#include "security/objectCrypt.h"

namespace colvane {

namespace {

using lexer::regularEnd;
using lexer::skipWhiteAndComments;
using lexer::tokenIs;

// An integer value at i; false for anything else (a reference included).
bool integerValue(const char* text, size_t i, size_t valueEnd, int64_t& value) {
    i = skipWhiteAndComments(text, i, valueEnd);
    int64_t v = 0;
    const size_t e = lexer::readInteger(text, i, valueEnd, v);
    if (e == 0 || skipWhiteAndComments(text, e, valueEnd) != valueEnd) return false;
    value = v;
    return true;
}

bool stringValue(const char* text, size_t i, size_t valueEnd, std::string& value) {
    i = skipWhiteAndComments(text, i, valueEnd);
    if (i >= valueEnd) return false;
    if (text[i] == '(') {
        const size_t close = lexer::literalClose(text, i, valueEnd);
        if (close >= valueEnd) return false;
        value = decodeLiteralBody(text + i + 1, close - i - 1);
        return true;
    }
    if (text[i] == '<' && (i + 1 >= valueEnd || text[i + 1] != '<')) {
        const size_t close = lexer::hexClose(text, i, valueEnd);
        if (close >= valueEnd) return false;
        value = decodeHexBody(text + i + 1, close - i - 1);
        return true;
    }
    return false;
}

bool nameValue(const char* text, size_t i, size_t valueEnd, std::string& value) {
    i = skipWhiteAndComments(text, i, valueEnd);
    if (i >= valueEnd || text[i] != '/') return false;
    value.assign(text + i, regularEnd(text, i + 1, valueEnd) - i);
    return true;
}

void setInteger(const char* text, size_t i, size_t valueEnd, bool& has, int64_t& field) {
    if (!has) has = integerValue(text, i, valueEnd, field);
}

void setString(const char* text, size_t i, size_t valueEnd, bool& has, std::string& field) {
    if (!has) has = stringValue(text, i, valueEnd, field);
}

}  // namespace

bool readEncryptionDictionary(const char* text, size_t length, S_encryptionDictionary& out) {
    out = S_encryptionDictionary();
    if (text == nullptr) return false;
    size_t i = 0;
    while (i + 1 < length && !(text[i] == '<' && text[i + 1] == '<')) ++i;
    if (i + 1 >= length) return false;
    i += 2;
    bool hasFilter = false;
    for (;;) {
        i = skipWhiteAndComments(text, i, length);
        if (i >= length) return false;
        if (text[i] == '>') return i + 1 < length && text[i + 1] == '>';
        if (text[i] != '/') {
            // Not a key: step over the stray value and go on.
            const size_t e = lexer::valueEnd(text, i, length);
            i = e > i ? e : i + 1;
            continue;
        }
        const size_t keyEnd = regularEnd(text, i + 1, length);
        const size_t valueEnd = lexer::valueEnd(text, keyEnd, length);
        if (tokenIs(text, i, keyEnd, "/Filter")) {
            if (!hasFilter) hasFilter = nameValue(text, keyEnd, valueEnd, out.filter);
        } else if (tokenIs(text, i, keyEnd, "/V")) {
            setInteger(text, keyEnd, valueEnd, out.hasVersion, out.version);
        } else if (tokenIs(text, i, keyEnd, "/R")) {
            setInteger(text, keyEnd, valueEnd, out.hasRevision, out.revision);
        } else if (tokenIs(text, i, keyEnd, "/Length")) {
            setInteger(text, keyEnd, valueEnd, out.hasLength, out.lengthBits);
        } else if (tokenIs(text, i, keyEnd, "/P")) {
            setInteger(text, keyEnd, valueEnd, out.hasPermissions, out.permissions);
        } else if (tokenIs(text, i, keyEnd, "/O")) {
            setString(text, keyEnd, valueEnd, out.hasOwnerEntry, out.ownerEntry);
        } else if (tokenIs(text, i, keyEnd, "/U")) {
            setString(text, keyEnd, valueEnd, out.hasUserEntry, out.userEntry);
        } else if (tokenIs(text, i, keyEnd, "/CF") || tokenIs(text, i, keyEnd, "/StmF") ||
                   tokenIs(text, i, keyEnd, "/StrF")) {
            out.cryptFilters = true;
        }
        if (valueEnd >= length) return false;
        i = valueEnd > keyEnd ? valueEnd : keyEnd;
    }
}

std::string encryptionDictionaryText(int32_t number, const S_outputEncryption& entries) {
    std::string text = std::to_string(number) + " 0 obj\r\n<<\r\n/Filter " + entries.filter +
                       "\r\n/V " + std::to_string(entries.version) + "\r\n/R " +
                       std::to_string(entries.revision) + "\r\n/Length " +
                       std::to_string(entries.lengthBits) + "\r\n/O (";
    appendEscapedLiteral(text, entries.ownerEntry);
    text += ")\r\n/U (";
    appendEscapedLiteral(text, entries.userEntry);
    text += ")\r\n/P " + std::to_string(entries.permissions) + "\r\n>>\r\nendobj\r\n";
    return text;
}

}  // namespace colvane
