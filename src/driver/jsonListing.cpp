#include "driver/jsonListing.h"

#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "document/inputDocument.h"
#include "document/outlineState.h"
#include "driver/pdfFile.h"
#include "driver/settings.h"
#include "platform/pdfText.h"
#include "platform/utf8.h"
#include "security/inputSecurity.h"
#include "syntax/xrefTable.h"

namespace colvane {

namespace {

constexpr uint32_t replacementCharacter = 0xFFFD;
constexpr int factColumns = colPageCount | colFileName | colSecurity | colAuthor | colKeywords |
                            colSubject | colTitle | colOutlines;

// The information values as members, in the document's order of its keys; a value
// without a column of its own is listed when every fact is.
struct S_infoMember {
    int bit;  // 0: only with every fact
    const char* member;
};
constexpr S_infoMember infoMembers[documentInfoKeys] = {
    {colTitle, "title"}, {colAuthor, "author"}, {colSubject, "subject"}, {colKeywords, "keywords"},
    {0, "creator"},      {0, "creationDate"},   {0, "modDate"},
};

void appendMember(std::string& out, const char* name) {
    out += ",\"";
    out += name;
    out += "\":";
}

void appendNumber(std::string& out, long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%li", value);
    out += text;
}

// A PDF text string as UTF-8; null when the document does not hold the value.
void appendPdfText(std::string& out, const pdfString& value) {
    if (value.kind() == pdfString::none) {
        out += "null";
        return;
    }
    appendJsonString(out, platform::utf8FromPdfText(value.bytes()));
}

// The items nest as their parent links say. The reader links them as its walk found
// them, depth first; an item whose parent is not among those still open before it would
// go to the top, so that the listing stays a tree in the order of the column listing.
void appendOutline(std::string& out, C_inputDocument& document) {
    const std::vector<S_outlineItem>& items = document.outlines().items;
    std::unordered_map<int32_t, size_t> indexOf;
    for (size_t i = 0; i < items.size(); ++i) indexOf.emplace(items[i].objectNumber, i);
    std::vector<size_t> open;
    std::vector<bool> isOpen(items.size(), false);
    bool needComma = false;
    out += "[";
    for (size_t i = 0; i < items.size(); ++i) {
        const S_outlineItem& item = items[i];
        auto parent = indexOf.find(item.parent);
        const bool nested = parent != indexOf.end() && isOpen[parent->second];
        while (!open.empty() && (!nested || open.back() != parent->second)) {
            isOpen[open.back()] = false;
            open.pop_back();
            out += "]}";
            needComma = true;
        }
        if (needComma) out += ",";
        out += "{\"title\":";
        appendJsonString(out, platform::utf8FromPdfText(item.title.bytes()));
        out += ",\"page\":";
        const int32_t page = item.destPage != 0 ? document.pageIndexOf(item.destPage) : 0;
        if (page > 0)
            appendNumber(out, page);
        else
            out += "null";
        out += ",\"children\":[";
        needComma = false;
        open.push_back(i);
        isOpen[i] = true;
    }
    for (size_t k = 0; k < open.size(); ++k) out += "]}";
    out += "]";
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++at;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
        } else {
            const size_t from = at;
            const uint32_t value = platform::decodeUtf8(text, at);
            if (value == platform::invalidCodePoint) {
                platform::appendUtf8(out, replacementCharacter);
                ++at;
            } else {
                out.append(text.data() + from, at - from);
            }
        }
    }
    out += '"';
}

std::string jsonListingLine(int columns, const std::string& name, C_pdfFile& input) {
    const int facts = (columns & factColumns) != 0 ? columns : factColumns;
    const bool every = (columns & factColumns) == 0;
    std::string out = "{\"file\":";
    // POSIX names are bytes, which the string makes valid UTF-8; Windows names are UTF-8.
    appendJsonString(out, name);
    if (!input.isOpen() || input.xref() == nullptr) {
        out += ",\"error\":\"not a readable PDF file\"}";
        return out;
    }
    if (facts & colPageCount) {
        appendMember(out, "pages");
        appendNumber(out, input.pageCount());
        appendMember(out, "version");
        appendJsonString(out, input.xref()->version());
    }
    for (int32_t i = 0; i < documentInfoKeys; ++i) {
        const S_infoMember& m = infoMembers[i];
        if (m.bit != 0 ? (facts & m.bit) == 0 : !every) continue;
        appendMember(out, m.member);
        appendPdfText(out, input.infoValue(i));
    }
    if (facts & colSecurity) {
        const C_inputSecurity* security = input.inputSecurity();
        appendMember(out, "handler");
        if (security != nullptr && !security->filterName().empty())
            appendJsonString(out, security->filterName());
        else
            out += "null";
        appendMember(out, "keyLength");
        appendNumber(out, security != nullptr ? security->lengthBits() : 0);
        appendMember(out, "passwordNeeded");
        out += security != nullptr && security->userPasswordNeeded() ? "true" : "false";
    }
    if (facts & colOutlines) {
        appendMember(out, "outline");
        // Without the key the titles are ciphertext: the outline is unknown, not empty.
        if (input.cannotDecrypt())
            out += "null";
        else
            appendOutline(out, *input.inputDocument());
    }
    out += "}";
    return out;
}

}  // namespace colvane
