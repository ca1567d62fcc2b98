// The bookmark file: lines "id parentId position page title", linked into the
// output's outline after the items merged from the inputs.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/outputDocument.h"
#include "document/pdfFile.h"
#include "outlines/inputObjects.h"
#include "outlines/outlines.h"
#include "outlines/titleText.h"
#include "platform/fileio.h"
#include "platform/platform.h"
#include "syntax/pdfValue.h"
#include "syntax/tokens.h"

namespace colvane {

namespace {

// A line that starts within this many bytes of the end of the file is not read.
constexpr size_t shortTail = 9;
// A bookmark file larger than this is no list of bookmarks.
constexpr int64_t maxBookmarkFile = int64_t{64} * 1024 * 1024;

struct S_bookmarkLine {
    int32_t id = 0;
    int32_t parentId = 0;
    int32_t position = 0;
    int32_t page = 0;
    int32_t fit = 0;
    std::string title;
};

bool isLineEnd(unsigned char c) { return c < 32; }

// The number at p as atoi reads it, saturated to 32 bits.
int32_t lineNumber(const std::string& text, size_t p, size_t lineEnd) {
    int64_t value = 0;
    if (!pdfValue::readInteger(text.data(), p, lineEnd, value)) return 0;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < -INT32_MAX) return -INT32_MAX;
    return static_cast<int32_t>(value);
}

// Just after the next blank of the line, or the line's end.
size_t afterBlank(const std::string& text, size_t p, size_t lineEnd) {
    while (p < lineEnd && text[p] != ' ') ++p;
    return p < lineEnd ? p + 1 : lineEnd;
}

std::vector<S_bookmarkLine> parseLines(const std::string& text) {
    std::vector<S_bookmarkLine> lines;
    const size_t length = text.size();
    size_t p = 0;
    while (p < length && isLineEnd(static_cast<unsigned char>(text[p]))) ++p;
    int32_t fit = 0;
    while (length > shortTail && p < length - shortTail) {
        size_t lineEnd = p;
        while (lineEnd < length && !isLineEnd(static_cast<unsigned char>(text[lineEnd]))) ++lineEnd;
        if (text[p] == '/') {
            if (text.compare(p + 1, 3, "Fit") == 0 && p + 4 <= lineEnd) {
                char kind = p + 4 < lineEnd ? text[p + 4] : 0;
                fit = kind == 'H' ? 1 : kind == 'V' ? 2 : 0;
            }
        } else {
            S_bookmarkLine line;
            line.fit = fit;
            size_t q = p;
            line.id = lineNumber(text, q, lineEnd);
            q = afterBlank(text, q, lineEnd);
            line.parentId = lineNumber(text, q, lineEnd);
            q = afterBlank(text, q, lineEnd);
            line.position = lineNumber(text, q, lineEnd);
            q = afterBlank(text, q, lineEnd);
            line.page = lineNumber(text, q, lineEnd);
            q = afterBlank(text, q, lineEnd);
            line.title.assign(text, q, std::min(lineEnd - q, maxBookmarkTitle));
            lines.push_back(std::move(line));
        }
        p = lineEnd;
        while (p < length && isLineEnd(static_cast<unsigned char>(text[p]))) ++p;
    }
    return lines;
}

// The output's pages in page order.
std::vector<int32_t> outputPages(C_pdfFile& output) {
    const C_outputDocument* document = output.outputDocument();
    return document != nullptr ? document->kids() : std::vector<int32_t>();
}

uint64_t siblingKey(int32_t parentId, int32_t position) {
    return static_cast<uint64_t>(static_cast<uint32_t>(parentId)) << 32 |
           static_cast<uint32_t>(position);
}

}  // namespace

int32_t importBookmarkText(C_pdfFile& output, const std::string& text) {
    std::vector<S_bookmarkLine> lines = parseLines(text);
    // A line without a usable number, or whose parent no line names, is left out; so is
    // a second line of an id, which could link the outline into a loop.
    int32_t largestId = 0;
    for (const S_bookmarkLine& line : lines) largestId = std::max(largestId, line.id);
    std::unordered_map<int32_t, size_t> byId;
    std::vector<S_bookmarkLine> kept;
    for (S_bookmarkLine& line : lines) {
        if (line.id < 1 || line.parentId < 0 || line.parentId > largestId || line.position < 1)
            continue;
        if (!byId.emplace(line.id, kept.size()).second) continue;
        kept.push_back(std::move(line));
    }
    if (kept.empty()) return 0;

    S_outlineState& state = output.outlines();
    C_pdfXrefTable& table = *output.xref();
    if (state.items.empty()) growOutlines(state, 0);
    if (state.outlineRoot == 0) state.outlineRoot = table.addObject(0, 0, 'n') - 1;
    std::vector<int32_t> pages = outputPages(output);

    const size_t s = state.items.size();
    for (const S_bookmarkLine& line : kept) {
        S_outlineItem item;
        item.id = line.id;
        item.parentId = line.parentId;
        item.position = line.position;
        if (line.page >= 1 && static_cast<size_t>(line.page) <= pages.size())
            item.destPage = pages[static_cast<size_t>(line.page) - 1];
        item.objectNumber = table.addObject(0, 0, 'n') - 1;
        item.title = bookmarkTitle(line.title);
        item.fit = line.fit;
        state.items.push_back(std::move(item));
    }

    // children[x]: the number of children of bookmark x (0: the top level).
    std::unordered_map<int32_t, int32_t> children;
    std::unordered_map<uint64_t, int32_t>
        sibling;  // (parentId, position) to the first record's number
    std::unordered_map<int32_t, int32_t> number;  // id to the record's number
    for (size_t i = s; i < state.items.size(); ++i) {
        const S_outlineItem& item = state.items[i];
        int32_t& n = children[item.parentId];
        n = std::max(n, item.position);
        sibling.emplace(siblingKey(item.parentId, item.position), item.objectNumber);
        number.emplace(item.id, item.objectNumber);
    }
    auto find = [](const auto& map, auto key) {
        auto found = map.find(key);
        return found == map.end() ? 0 : found->second;
    };
    const int32_t topLevel = find(children, 0);
    state.outlineCount = topLevel;

    // The last top-level item merged from the inputs, which the first imported one follows.
    size_t lastTop = s;
    for (size_t i = s; state.outlineLast != 0 && i-- > 0;) {
        if (state.items[i].objectNumber == state.outlineLast) {
            lastTop = i;
            break;
        }
    }
    for (size_t i = s; i < state.items.size(); ++i) {
        S_outlineItem& item = state.items[i];
        const int32_t own = find(children, item.id);
        item.count = -own;
        item.parent = item.parentId != 0 ? find(number, item.parentId) : state.outlineRoot;
        if (item.position != 1)
            item.prev = find(sibling, siblingKey(item.parentId, item.position - 1));
        if (item.position != find(children, item.parentId))
            item.next = find(sibling, siblingKey(item.parentId, item.position + 1));
        if (own > 0) {
            item.first = find(sibling, siblingKey(item.id, 1));
            item.last = find(sibling, siblingKey(item.id, own));
        }
        if (item.parentId == 0 && item.position == 1) {
            if (lastTop < s) {
                state.items[lastTop].next = item.objectNumber;
                item.prev = state.items[lastTop].objectNumber;
            }
            if (state.outlineFirst == 0) state.outlineFirst = item.objectNumber;
        }
    }
    // The last imported top-level item ends the top level.
    int32_t last = find(sibling, siblingKey(0, topLevel));
    if (last == 0) last = find(sibling, siblingKey(0, 1));
    if (last != 0) state.outlineLast = last;
    state.outlineItemCount = static_cast<int32_t>(state.items.size());
    state.hasOutlines = true;
    return static_cast<int32_t>(kept.size());
}

bool importBookmarks(C_pdfFile& output, const std::string& fileName) {
    if (!output.isOutput() || !output.isOpen() || fileName.empty()) return false;
    // A named pipe would block the open itself; devices and directories hold no bookmarks.
    if (!platform::isRegularFile(fileName)) return false;
    FILE* file = platform::openFile(fileName, "rb");
    if (file == nullptr) return false;
    std::string text;
    bool ok = platform::seekFile(file, 0, SEEK_END) == 0;
    const int64_t size = ok ? platform::tellFile(file) : -1;
    ok = ok && size >= 0 && size <= maxBookmarkFile && platform::seekFile(file, 0, SEEK_SET) == 0;
    if (ok && size > 0) {
        ok = tryResize(text, static_cast<size_t>(size)) &&
             std::fread(&text[0], 1, text.size(), file) == text.size();
    }
    std::fclose(file);
    if (!ok) return false;
    importBookmarkText(output, text);
    return true;
}

}  // namespace colvane
