/*
 * Turns the text of an encryption dictionary into a struct of its entries, and such entries back
 * into object text. Reading first finds the bounds of the dictionary body, then looks up one key
 * after another inside them, so the order of keys in the input does not matter. Small helpers
 * locate a value, check its kind and store it, leaving the field's default where the kind is
 * wrong. Crypt filters take a second lookup, from a key such as /StmF to a name and from that name
 * into the /CF body, either of which may sit in another object fetched through the caller's
 * resolver.
 */
#include "security/encryptionDictionary.h"

#include <cstring>

#include "security/objectCrypt.h"
#include "syntax/pdfString.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// An integer value at i; false for anything else (a reference included).
bool integerValue(const char* text, size_t i, size_t valueEnd, int64_t& value) {
    i = skipWhiteAndComments(text, i, valueEnd);
    int64_t v = 0;
    const size_t e = readIntegerToken(text, i, valueEnd, v);
    // The number must fill the whole value: for "5 0 R" the token 5 is read, "0 R" remains, and
    // the reference is refused instead of passing as 5.
    if (e == 0 || skipWhiteAndComments(text, e, valueEnd) != valueEnd) return false;
    value = v;
    return true;
}

// Decodes a literal "(...)" or hexadecimal "<...>" string. An unclosed string or another kind of
// value gives false and leaves `value` untouched.
bool stringValue(const char* text, size_t i, size_t valueEnd, std::string& value) {
    i = skipWhiteAndComments(text, i, valueEnd);
    if (i >= valueEnd) return false;
    if (text[i] == '(') {
        const size_t close = literalClose(text, i, valueEnd);
        if (close >= valueEnd) return false;
        // Both delimiters are left out: for "(ab)" at i = 0, close is 3 and the body is 3 - 0 - 1
        // = 2 bytes.
        value = decodeLiteralBody(text + i + 1, close - i - 1);
        return true;
    }
    // A second "<" would open a dictionary, not a hexadecimal string.
    if (text[i] == '<' && (i + 1 >= valueEnd || text[i + 1] != '<')) {
        const size_t close = hexClose(text, i, valueEnd);
        if (close >= valueEnd) return false;
        value = decodeHexBody(text + i + 1, close - i - 1);
        return true;
    }
    return false;
}

// The name keeps its "/", so that it can be compared with constants such as "/Identity" and serve
// directly as a key to search for.
bool nameValue(const char* text, size_t i, size_t valueEnd, std::string& value) {
    i = skipWhiteAndComments(text, i, valueEnd);
    if (i >= valueEnd || text[i] != '/') return false;
    value.assign(text + i, regularEnd(text, i + 1, valueEnd) - i);
    return true;
}

// The value of `key` in the dictionary body text[begin, end): where it starts and ends.
// False without the key.
bool findValue(const char* text, size_t begin, size_t end, const char* key, size_t& valueBegin,
               size_t& valueEnd) {
    const int64_t at = findDictionaryKey(text, begin, end, key);
    if (at < 0) return false;
    valueBegin = static_cast<size_t>(at) + std::strlen(key);
    // Qualified because the parameter of the same name hides the function.
    valueEnd = colvane::valueEnd(text, valueBegin, end);
    return true;
}

// `has` ends up false both for a missing key and for a value that is no integer; in either case
// `field` keeps what it held.
void setInteger(const char* text, size_t begin, size_t end, const char* key, bool& has,
                int64_t& field) {
    size_t v = 0;
    size_t e = 0;
    has = findValue(text, begin, end, key, v, e) && integerValue(text, v, e, field);
}

void setString(const char* text, size_t begin, size_t end, const char* key, bool& has,
               std::string& field) {
    size_t v = 0;
    size_t e = 0;
    has = findValue(text, begin, end, key, v, e) && stringValue(text, v, e, field);
}

// The object number of a reference "N G R" that makes up all of text[i, valueEnd); 0
// for anything else.
int32_t referenceValue(const char* text, size_t i, size_t valueEnd) {
    i = skipWhiteAndComments(text, i, valueEnd);
    int64_t number = 0;
    int64_t generation = 0;
    size_t e = readUnsigned(text, i, valueEnd, number);
    // Object number 0 is refused, which leaves 0 free to mean "not a reference"; the upper bound
    // keeps the final cast lossless.
    if (e == 0 || number <= 0 || number > INT32_MAX) return 0;
    e = readUnsigned(text, skipWhiteAndComments(text, e, valueEnd), valueEnd, generation);
    if (e == 0) return 0;
    const size_t r = skipWhiteAndComments(text, e, valueEnd);
    const size_t rEnd = regularEnd(text, r, valueEnd);
    if (!tokenIs(text, r, rEnd, "R") || skipWhiteAndComments(text, rEnd, valueEnd) != valueEnd)
        return 0;
    return static_cast<int32_t>(number);
}

// A dictionary given directly or as a reference: its body, in `text` or in the
// referenced object's text (kept in `held`). False when there is none, or it is not closed.
bool dictionaryValue(const char* text, size_t v, size_t e, const objectTextSource& resolve,
                     std::string& held, const char*& body, size_t& begin, size_t& end) {
    // `body` may point into `held`, so the caller must keep `held` alive and unchanged while it
    // uses the body. `body` can be set even when the result is false.
    bool closed = false;
    const int32_t referenced = referenceValue(text, v, e);
    if (referenced == 0) {
        body = text;
        return findDictionaryBody(text, v, e, begin, end, &closed) && closed;
    }
    // An empty resolver is tested first, since calling an empty std::function throws.
    if (!resolve || !resolve(referenced, held)) return false;
    body = held.data();
    return findDictionaryBody(held.data(), 0, held.size(), begin, end, &closed) && closed;
}

// The filter that key `key` names, looked up in the /CF dictionary body cf[cfBegin, cfEnd).
void setFilterChoice(const char* text, size_t begin, size_t end, const char* cf, size_t cfBegin,
                     size_t cfEnd, const char* key, const objectTextSource& resolve,
                     S_cryptFilterChoice& choice) {
    size_t v = 0;
    size_t e = 0;
    if (!findValue(text, begin, end, key, v, e) || !nameValue(text, v, e, choice.name)) return;
    choice.named = true;
    // /Identity stands for no encryption and needs no entry in /CF, so it is settled before the
    // lookup.
    if (choice.name == "/Identity") {
        choice.method = "/Identity";
        return;
    }
    // When the name cannot be found, `named` stays true with an empty method, which differs from a
    // filter that is present but has no /CFM.
    if (cf == nullptr || !findValue(cf, cfBegin, cfEnd, choice.name.c_str(), v, e)) return;
    std::string held;
    const char* filter = nullptr;
    size_t fb = 0;
    size_t fe = 0;
    if (!dictionaryValue(cf, v, e, resolve, held, filter, fb, fe)) return;
    // A filter without /CFM decrypts nothing.
    choice.method = "/None";
    size_t mv = 0;
    size_t me = 0;
    if (findValue(filter, fb, fe, "/CFM", mv, me)) (void)nameValue(filter, mv, me, choice.method);
    setInteger(filter, fb, fe, "/Length", choice.hasLength, choice.length);
}

}  // namespace

// True means only that a closed dictionary was found. Entries may still be missing or of the wrong
// kind, which the caller learns from the `has` flags or from empty strings.
bool readEncryptionDictionary(const char* text, size_t length, S_encryptionDictionary& out,
                              const objectTextSource& resolve) {
    // Cleared before anything can fail, so a reused struct keeps nothing from an earlier reading.
    out = S_encryptionDictionary();
    if (text == nullptr) return false;
    size_t begin = 0;
    size_t end = 0;
    bool closed = false;
    if (!findDictionaryBody(text, 0, length, begin, end, &closed) || !closed) return false;
    // From "<<" through its ">>", which a closed dictionary ends with unless it is damaged.
    size_t stop = end;
    if (stop + 2 <= length && text[stop] == '>' && text[stop + 1] == '>') stop += 2;
    // `begin` lies just after "<<", hence the 2 taken off. For "<</V 1>>", begin is 2, end 6 and
    // stop 8, so all 8 bytes are copied.
    out.text.assign(text + begin - 2, stop - (begin - 2));
    size_t v = 0;
    size_t e = 0;
    if (findValue(text, begin, end, "/Filter", v, e)) (void)nameValue(text, v, e, out.filter);
    setInteger(text, begin, end, "/V", out.hasVersion, out.version);
    setInteger(text, begin, end, "/R", out.hasRevision, out.revision);
    setInteger(text, begin, end, "/Length", out.hasLength, out.lengthBits);
    setInteger(text, begin, end, "/P", out.hasPermissions, out.permissions);
    setString(text, begin, end, "/O", out.hasOwnerEntry, out.ownerEntry);
    setString(text, begin, end, "/U", out.hasUserEntry, out.userEntry);
    // Presence alone counts here, even if the value turns out unreadable; /EFF by itself does not
    // set the flag.
    out.cryptFilters = findDictionaryKey(text, begin, end, "/CF") >= 0 ||
                       findDictionaryKey(text, begin, end, "/StmF") >= 0 ||
                       findDictionaryKey(text, begin, end, "/StrF") >= 0;
    size_t cfBegin = 0;
    size_t cfEnd = 0;
    // Declared out here because `cf` may point into it until the last of the three filter choices
    // is made.
    std::string cfHeld;
    const char* cf = nullptr;
    // The reset matters: a failed dictionaryValue may already have set `cf` to a body without
    // valid bounds.
    if (!findValue(text, begin, end, "/CF", v, e) ||
        !dictionaryValue(text, v, e, resolve, cfHeld, cf, cfBegin, cfEnd))
        cf = nullptr;
    setFilterChoice(text, begin, end, cf, cfBegin, cfEnd, "/StmF", resolve, out.streamFilter);
    setFilterChoice(text, begin, end, cf, cfBegin, cfEnd, "/StrF", resolve, out.stringFilter);
    setFilterChoice(text, begin, end, cf, cfBegin, cfEnd, "/EFF", resolve, out.embeddedFilter);
    if (findValue(text, begin, end, "/EncryptMetadata", v, e)) {
        const size_t b = skipWhiteAndComments(text, v, e);
        // Only the literal token false turns this off; any other value, a reference included,
        // counts as true.
        out.encryptMetadata = !tokenIs(text, b, regularEnd(text, b, e), "false");
    }
    bool ignored = false;
    setString(text, begin, end, "/OE", ignored, out.ownerKey);
    setString(text, begin, end, "/UE", ignored, out.userKey);
    setString(text, begin, end, "/Perms", ignored, out.permsEntry);
    return true;
}

std::string encryptionDictionaryText(int32_t number, const S_outputEncryption& entries) {
    // A kept dictionary takes only the new object number; the other entries are ignored.
    if (!entries.keptDictionary.empty())
        return std::to_string(number) + " 0 obj\r\n" + entries.keptDictionary + "\r\nendobj\r\n";
    std::string text = std::to_string(number) + " 0 obj\r\n<<\r\n/Filter " + entries.filter +
                       "\r\n/V " + std::to_string(entries.version) + "\r\n/R " +
                       std::to_string(entries.revision) + "\r\n/Length " +
                       std::to_string(entries.lengthBits) + "\r\n/O (";
    // The entries are raw bytes, so a parenthesis or backslash among them has to be escaped or the
    // string would be read back differently.
    appendEscapedLiteral(text, entries.ownerEntry);
    text += ")\r\n/U (";
    appendEscapedLiteral(text, entries.userEntry);
    text += ")\r\n/P " + std::to_string(entries.permissions) + "\r\n";
    // This /Length counts bytes, while the one above counts bits: 32 here goes with 256 there.
    // Strings and streams both name /StdCF, so one filter covers them.
    if (entries.version == 5) {
        text +=
            "/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >>\r\n"
            "/StmF /StdCF\r\n/StrF /StdCF\r\n/OE (";
        appendEscapedLiteral(text, entries.ownerKey);
        text += ")\r\n/UE (";
        appendEscapedLiteral(text, entries.userKey);
        text += ")\r\n/Perms (";
        appendEscapedLiteral(text, entries.permsEntry);
        text += ")\r\n";
    }
    text += ">>\r\nendobj\r\n";
    return text;
}

}  // namespace colvane
