// The bookmark file: lines "id parentId position page title", linked into the
// output's outline after the items merged from the inputs.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/outputDocument.h"
#include "outlines/inputObjects.h"
#include "outlines/outlines.h"
#include "outlines/titleText.h"
#include "platform/diagnostics.h"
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
std::vector<int32_t> outputPages(C_outputDocument& output) { return output.kids(); }

// The lines that reach the top level through their parents, each parent's children in the
// order of their positions (equal positions in file order). A line whose parent no reached
// line is, and all below it, is left out and reported.
std::vector<bool> reachedLines(const std::vector<S_bookmarkLine>& kept,
                               const std::unordered_map<int32_t, size_t>& byId, FILE* console) {
    std::unordered_map<int32_t, std::vector<size_t>> childrenOf;
    for (size_t i = 0; i < kept.size(); ++i) childrenOf[kept[i].parentId].push_back(i);
    std::vector<bool> reached(kept.size(), false);
    std::vector<int32_t> pending{0};
    while (!pending.empty()) {
        const int32_t parent = pending.back();
        pending.pop_back();
        auto children = childrenOf.find(parent);
        if (children == childrenOf.end()) continue;
        for (size_t i : children->second) {
            // Ids are unique, so each line is reached at most once.
            reached[i] = true;
            pending.push_back(kept[i].id);
        }
    }
    // A line whose parent no line is takes its subtree with it; the lines of a loop of
    // parents, and those below one, are reported each.
    std::vector<bool> below(kept.size(), false);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (reached[i] || byId.count(kept[i].parentId) != 0) continue;
        pending.push_back(kept[i].id);
        while (!pending.empty()) {
            auto children = childrenOf.find(pending.back());
            pending.pop_back();
            if (children == childrenOf.end()) continue;
            for (size_t c : children->second) {
                if (below[c]) continue;
                below[c] = true;
                pending.push_back(kept[c].id);
            }
        }
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (reached[i] || below[i]) continue;
        diagnostics().reportOn(console, diagnosticSeverity::error, S_where{},
                               "bookmark %i without parent %i <--------------\r\n",
                               static_cast<int>(kept[i].id), static_cast<int>(kept[i].parentId));
    }
    return reached;
}

}  // namespace

int32_t importBookmarkText(C_outputDocument& output, const std::string& text, FILE* console) {
    std::vector<S_bookmarkLine> lines = parseLines(text);
    // A line without a usable number is left out; so is a second line of an id, which
    // could link the outline into a loop.
    std::unordered_map<int32_t, size_t> byId;
    std::vector<S_bookmarkLine> kept;
    for (S_bookmarkLine& line : lines) {
        if (line.id < 1 || line.position < 1) continue;
        if (!byId.emplace(line.id, kept.size()).second) continue;
        kept.push_back(std::move(line));
    }
    const std::vector<bool> reached = reachedLines(kept, byId, console);
    size_t shown = 0;
    for (bool r : reached) shown += r ? 1 : 0;
    if (shown == 0) return 0;

    S_outlineState& state = output.outlines();
    C_outputWriter& writer = output.writer();
    if (state.items.empty()) growOutlines(state, 0);
    if (state.outlineRoot == 0) state.outlineRoot = writer.reserve();
    std::vector<int32_t> pages = outputPages(output);

    const size_t s = state.items.size();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!reached[i]) continue;
        const S_bookmarkLine& line = kept[i];
        S_outlineItem item;
        item.id = line.id;
        item.parentId = line.parentId;
        item.position = line.position;
        if (line.page >= 1 && static_cast<size_t>(line.page) <= pages.size())
            item.destPage = pages[static_cast<size_t>(line.page) - 1];
        item.objectNumber = writer.reserve();
        item.title = bookmarkTitle(line.title);
        item.fit = line.fit;
        state.items.push_back(std::move(item));
    }

    // Each parent's children (0: the top level) as indexes into items, in sibling order.
    std::unordered_map<int32_t, std::vector<size_t>> children;
    std::unordered_map<int32_t, size_t> indexOf;  // id to the record's index
    for (size_t i = s; i < state.items.size(); ++i) {
        children[state.items[i].parentId].push_back(i);
        indexOf.emplace(state.items[i].id, i);
    }
    for (auto& entry : children) {
        std::stable_sort(entry.second.begin(), entry.second.end(), [&state](size_t a, size_t b) {
            return state.items[a].position < state.items[b].position;
        });
    }

    // The last top-level item merged from the inputs, which the first imported one follows.
    size_t lastTop = s;
    for (size_t i = s; state.outlineLast != 0 && i-- > 0;) {
        if (state.items[i].objectNumber == state.outlineLast) {
            lastTop = i;
            break;
        }
    }
    for (const auto& entry : children) {
        const std::vector<size_t>& siblings = entry.second;
        // Every imported line's parent was imported too.
        S_outlineItem* owner =
            entry.first != 0 ? &state.items[indexOf.find(entry.first)->second] : nullptr;
        for (size_t k = 0; k < siblings.size(); ++k) {
            S_outlineItem& item = state.items[siblings[k]];
            item.parent = owner != nullptr ? owner->objectNumber : state.outlineRoot;
            if (k > 0) item.prev = state.items[siblings[k - 1]].objectNumber;
            if (k + 1 < siblings.size()) item.next = state.items[siblings[k + 1]].objectNumber;
        }
        if (owner != nullptr) {
            owner->count = -static_cast<int32_t>(siblings.size());
            owner->first = state.items[siblings.front()].objectNumber;
            owner->last = state.items[siblings.back()].objectNumber;
        }
    }
    const std::vector<size_t>& top = children[0];
    // The imported bookmarks show closed: each adds itself to what the root shows.
    const int64_t shownAtRoot = static_cast<int64_t>(state.outlineCount) + top.size();
    state.outlineCount = shownAtRoot > INT32_MAX ? INT32_MAX : static_cast<int32_t>(shownAtRoot);
    S_outlineItem& firstTop = state.items[top.front()];
    if (lastTop < s) {
        state.items[lastTop].next = firstTop.objectNumber;
        firstTop.prev = state.items[lastTop].objectNumber;
    }
    if (state.outlineFirst == 0) state.outlineFirst = firstTop.objectNumber;
    state.outlineLast = state.items[top.back()].objectNumber;
    state.outlineItemCount = static_cast<int32_t>(state.items.size());
    state.hasOutlines = true;
    return static_cast<int32_t>(shown);
}

bool importBookmarks(C_outputDocument& output, const std::string& fileName, FILE* console) {
    if (!output.isOpen() || fileName.empty()) return false;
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
    // A file from which no bookmark shows failed as much as one that cannot be read.
    return importBookmarkText(output, text, console) > 0;
}

}  // namespace colvane
