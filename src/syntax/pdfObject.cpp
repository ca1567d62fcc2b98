#include "syntax/pdfObject.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "syntax/objectReader.h"
#include "syntax/streamFilters.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// "n g R", the whole text.
bool isReferenceText(const char* p, size_t n) { return n != 0 && referenceEnd(p, 0, n) == n; }

}  // namespace

C_pdfObject::C_pdfObject(const char* text, size_t length, const S_keyDef* table, bool readStream) {
    if (text == nullptr) {
        wellFormed_ = false;
        return;
    }
    const int64_t endobj = findBytes("endobj", text, length);
    if (endobj < 0) {
        wellFormed_ = false;
        return;
    }
    size_t dictEnd = static_cast<size_t>(endobj);
    int64_t number = readNumber(text, text + dictEnd);
    objectNumber_ = number < 0 || number > INT32_MAX ? 0 : static_cast<int32_t>(number);
    // A dictionary string such as (upstream) holds no keyword, nor does a name such as
    // /Mainstream: the keyword starts a token.
    int64_t s = -1;
    for (size_t from = 0; from < dictEnd;) {
        const int64_t hit = findOutsideStrings("stream", text + from, dictEnd - from);
        if (hit < 0) break;
        const size_t at = from + static_cast<size_t>(hit);
        const unsigned char before = at > 0 ? static_cast<unsigned char>(text[at - 1]) : ' ';
        if (!isRegular(before) && before != '/') {
            s = static_cast<int64_t>(at);
            break;
        }
        from = at + 6;
    }
    if (s >= 0) {
        dictEnd = static_cast<size_t>(s);
        // The keyword ends its line with CR LF or LF; writers whose lines end with CR
        // alone put the data right after that CR.
        const size_t eol = static_cast<size_t>(s) + 6;
        const bool crlf = eol + 1 < length && text[eol] == '\r' && text[eol + 1] == '\n';
        streamStart_ = s + (crlf ? 8 : 7);
    }
    const char* end = text + dictEnd;
    bool lengthSeen = false;
    size_t i = 0;
    while (i < dictEnd) {
        const char* key = nextKey(text + i, end);
        if (key >= end) break;
        i = static_cast<size_t>(key - text);
        const int32_t id = lookupKeyId(text + i, end, table);
        if (id != 0) {
            i += keyNameLength(id, table);
            i = skipWhiteAndComments(text, i, dictEnd);
            const size_t v = valueLength(text + i, end);
            addEntry(keyNameById(id, table), text + i, v, id);
            if (id == keyLength && !lengthSeen) {
                lengthSeen = true;
                declaredLength_ = readNumber(text + i, text + i + v);
                lengthIsReference_ = isReferenceText(text + i, v);
            }
            i += v;
        } else {
            // An unknown key: skip its name and its whole value, so that nested keys
            // are never taken for ours. A line break ends the name like a blank does; the
            // name runs on over ")", ">" and "]", unlike a token, as the entries were always
            // cut.
            ++i;
            while (i < dictEnd) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                if (isWhite(c) || c == '/' || c == '[' || c == '<' || c == '(') break;
                ++i;
            }
            if (i < dictEnd) i += valueLength(text + i, end);
        }
    }
    if (readStream && streamStart_ >= 0 && declaredLength_ > 0)
        takeStream(text, length, static_cast<size_t>(declaredLength_));
}

void C_pdfObject::addEntry(const char* name, const char* value, size_t length, int32_t keyId) {
    S_dictEntry entry;
    entry.name = name;
    entry.keyId = keyId;
    if (value != nullptr) entry.value.assign(value, length);
    entries_.push_back(std::move(entry));
}

void C_pdfObject::appendStreamData(const char* bytes, size_t count) {
    hasStream_ = true;
    if (bytes != nullptr && count > 0) stream_.append(bytes, count);
}

const std::string* C_pdfObject::getValue(int32_t id) const {
    for (const auto& entry : entries_) {
        if (entry.keyId == id) return &entry.value;
    }
    return nullptr;
}

bool C_pdfObject::appendBody(std::string& out) const {
    auto put = [&out](const std::string& s) { return tryAppend(out, s.data(), s.size()); };
    auto putText = [&out](const char* s) { return tryAppend(out, s, std::strlen(s)); };
    if (!putText("\r\n<<\r\n")) return false;
    for (const auto& entry : entries_) {
        if (!putText(entry.name != nullptr ? entry.name : "") || !putText(" ")) return false;
        if (!put(entry.value) || !putText("\r\n")) return false;
    }
    if (hasStream_ && (!putText("/Length ") || !putText(std::to_string(stream_.size()).c_str()) ||
                       !putText("\r\n")))
        return false;
    if (!putText(">>\r\n")) return false;
    return !hasStream_ || (putText("stream\r\n") && put(stream_) && putText("\r\nendstream\r\n"));
}

std::string C_pdfObject::getStreamData(bool decode) const {
    if (!decode) {
        try {
            return stream_;
        } catch (const std::exception&) {
            // Without the memory for a copy, there is no data.
            return std::string();
        }
    }
    std::string data;
    if (decodeStream(data) != filterResult::decoded) data.clear();
    return data;
}

filterResult C_pdfObject::decodeStream(std::string& out, const referenceResolver& resolve) const {
    out.clear();
    if (stream_.empty()) return filterResult::decoded;
    return decodeStreamData(stream_, getValue(keyFilter), getValue(keyDecodeParms), maxDecodedSize,
                            out, resolve);
}

void C_pdfObject::takeStream(const char* text, size_t textLength, size_t length) {
    if (text == nullptr || streamStart_ < 0 || static_cast<uint64_t>(streamStart_) > textLength)
        return;
    const size_t start = static_cast<size_t>(streamStart_);
    try {
        stream_.assign(text + start, std::min(length, textLength - start));
    } catch (const std::exception&) {
        stream_.clear();  // without the memory for a copy, the stream is empty
    }
    hasStream_ = true;
}

}  // namespace colvane
