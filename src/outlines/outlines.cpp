/*
 * Reads the outline tree of an input PDF into a flat, depth-first list of items, appends all or
 * some of those items to the output's list, and writes that list as PDF objects. Items point to
 * each other by object number, with 0 for no link; the input's numbers are exchanged for newly
 * reserved output numbers at the append. Destination pages go through the input's transfer map for
 * the output, so the pages have to be copied before the outline is merged. The appends share the
 * output's S_outlineState, which C_outlineMark puts back when memory runs out; writing comes after
 * the last of them.
 */
#include "outlines/outlines.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/inputDocument.h"
#include "document/objectTransfer.h"
#include "document/outputDocument.h"
#include "outlines/destinations.h"
#include "outlines/inputObjects.h"
#include "outlines/titleText.h"
#include "syntax/pdfValue.h"

namespace colvane {

namespace {

// Items to make room for when growOutlines is given a count of 0 or less.
constexpr int32_t defaultGrowth = 100;
// Indexed by an item's fit; writeOutlines uses entry 0 for a value outside 0 to 2.
const char* const fitNames[3] = {"Fit", "FitH", "FitV"};

// The object number of a reference held under `key`. A missing key and a value that is not a
// reference both give 0, which the callers take as no link.
int32_t referenceValue(const char* t, size_t begin, size_t end, const char* key) {
    size_t v = 0;
    size_t vStop = 0;
    int32_t number = 0;
    int32_t generation = 0;
    if (pdfValue::findKey(t, begin, end, key, v, vStop) &&
        pdfValue::readReference(t, v, vStop, number, generation))
        return number;
    return 0;
}

// An absent or non-integer value gives 0. Others are clamped to a range that is the same on both
// sides of zero, so the result can be negated without overflow: -3000000000 becomes -2147483647,
// not INT32_MIN.
int32_t integerValue(const char* t, size_t begin, size_t end, const char* key) {
    size_t v = 0;
    size_t vStop = 0;
    int64_t n = 0;
    if (!pdfValue::findKey(t, begin, end, key, v, vStop) || !pdfValue::readInteger(t, v, vStop, n))
        return 0;
    if (n > INT32_MAX) return INT32_MAX;
    if (n < -INT32_MAX) return -INT32_MAX;
    return static_cast<int32_t>(n);
}

// The item's own fields; the links found are handed back for the walk.
void readItemFields(C_inputDocument& input, C_destinationResolver& resolver,
                    const S_objectText& object, S_outlineItem& item, int32_t& first,
                    int32_t& next) {
    const char* t = object.bytes.data();
    size_t b = 0;
    size_t e = 0;
    // What is not a dictionary leaves `first` and `next` at 0, so the walk goes no further from
    // it; readOutlineItem still lists the item, with its fields unset.
    if (!objectDictionary(object, b, e)) return;
    size_t v = 0;
    size_t vStop = 0;
    if (pdfValue::findKey(t, b, e, "/Title", v, vStop))
        (void)readStringValue(input, t, v, vStop, item.title);
    item.count = integerValue(t, b, e, "/Count");
    first = referenceValue(t, b, e, "/First");
    next = referenceValue(t, b, e, "/Next");
    // A /Dest takes precedence: once the key is present /A is not looked at, even when the
    // destination resolves to no page.
    if (pdfValue::findKey(t, b, e, "/Dest", v, vStop)) {
        item.destPage = resolver.pageOf(t, v, vStop);
        return;
    }
    if (!pdfValue::findKey(t, b, e, "/A", v, vStop)) return;
    size_t ab = 0;
    size_t ae = 0;
    int32_t number = 0;
    int32_t generation = 0;
    int32_t page = 0;
    // An action may be written in place or be an object of its own. In place, the whole value from
    // v to vStop is kept as text, still in the input's object numbers; appendItems has them
    // translated.
    if (pdfValue::dictionaryBody(t, v, vStop, ab, ae)) {
        // A GoTo leads to its page like a /Dest; any other action is carried in place.
        if (resolver.gotoPage(t, ab, ae, page))
            item.destPage = page;
        else
            item.actionText.assign(t + v, vStop - v);
    } else if (pdfValue::readReference(t, v, vStop, number, generation)) {
        // Kept as the input's object number until appendItems transfers the object.
        if (resolver.gotoObjectPage(number, page))
            item.destPage = page;
        else
            item.action = number;
    }
}

// The /Count an item is written with: the sign read (open, closed or none), the number of
// items it shows counted from the tree as read.
void countVisible(std::vector<S_outlineItem>& items, const std::vector<int32_t>& parentIndex,
                  size_t from) {
    // Parents stand before their children in `items`, so a walk from the end has the complete
    // visible[i] before it is added to the parent. Take A (count 9) with child B (count -4), which
    // has child C: C makes visible[B] 1, B is closed and adds just itself to A, so A is written
    // with 1 and B with -1.
    std::vector<int32_t> visible(items.size(), 0);
    for (size_t i = items.size(); i-- > from;) {
        int32_t p = parentIndex[i];
        if (p < 0) continue;
        // A closed item, or one without a count, hides what is below it and so adds nothing but
        // itself.
        int32_t shown = items[i].count > 0 ? visible[i] : 0;
        int64_t sum = static_cast<int64_t>(visible[static_cast<size_t>(p)]) + 1 + shown;
        visible[static_cast<size_t>(p)] = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
    }
    // The sign stays as read and the number is replaced. An item read as open that has no children
    // in the list ends at 0, and writeOutlines then leaves its /Count out.
    for (size_t i = from; i < items.size(); ++i) {
        if (items[i].count > 0)
            items[i].count = visible[i];
        else if (items[i].count < 0)
            items[i].count = -visible[i];
    }
}

std::string titleSyntax(const pdfString& title) {
    if (title.kind() == pdfString::hexadecimal) return "<" + title.exported(true) + ">";
    return "(" + title.exported(true) + ")";
}

// Appends `items`, in the input's numbers and linked as a tree under `inputRoot`, to the
// output's outline: at its top level, or under a new item for `heading`.
void appendItems(C_outputDocument& output, C_inputDocument& input,
                 const std::vector<S_outlineItem>& items, int32_t inputRoot,
                 const S_inputHeading* heading) {
    S_outlineState& out = output.outlines();
    // Leaves before a root is reserved, so an input without items does not make the output claim
    // an outline. With a heading there is something to add even when `items` is empty.
    if (items.empty() && heading == nullptr) return;
    C_outputWriter& writer = output.writer();
    C_transferMap* map = input.transferMap(writer);
    // Reserved at the first append and shared by the later ones; writeOutlines writes the object
    // under this number.
    if (out.outlineRoot == 0) out.outlineRoot = writer.reserve();

    // The output's last top-level item, which the input's first one follows.
    size_t lastTop = out.items.size();
    // Searched from the end, since just the descendants of the last top-level item follow it.
    // lastTop equal to the size of the list means that there is none yet.
    for (size_t i = out.items.size(); out.outlineLast != 0 && i-- > 0;) {
        if (out.items[i].objectNumber == out.outlineLast) {
            lastTop = i;
            break;
        }
    }
    // To be called right before `copy` is pushed: lastTop becomes the index that the copy is about
    // to get. An index is kept instead of a pointer because push_back may move the items.
    auto linkAtTop = [&out, &lastTop](S_outlineItem& copy) {
        copy.parent = out.outlineRoot;
        if (out.outlineFirst == 0) out.outlineFirst = copy.objectNumber;
        if (lastTop < out.items.size()) {
            out.items[lastTop].next = copy.objectNumber;
            copy.prev = out.items[lastTop].objectNumber;
        }
        out.outlineLast = copy.objectNumber;
        lastTop = out.items.size();
    };
    // Where the heading will stand; meaningful only when one is given.
    size_t headingIndex = out.items.size();
    if (heading != nullptr) {
        S_outlineItem item;
        item.objectNumber = writer.reserve();
        item.title.copyFrom(heading->title);
        item.destPage = heading->page;
        linkAtTop(item);
        out.items.push_back(std::move(item));
    }

    // Numbers are reserved for the whole list before an item is copied, because /First, /Last and
    // /Next point forward to items that come later in it.
    std::unordered_map<int32_t, int32_t> numbers;
    numbers.reserve(items.size());
    for (const S_outlineItem& item : items) {
        int32_t n = writer.reserve();
        numbers[item.objectNumber] = n;
        // An item that already has an entry, as when the same input was appended before, keeps it
        // in the map; the links of this append use `numbers`, so each copy forms a tree of its
        // own.
        if (map != nullptr && map->find(item.objectNumber) == 0)
            (void)map->set(item.objectNumber, n);
    }
    // A link to an item outside `items` becomes 0, and writeOutlines writes no key for it.
    auto translate = [&numbers](int32_t n) {
        auto found = numbers.find(n);
        return found == numbers.end() ? 0 : found->second;
    };
    // Under a heading: the input's previous top-level item, and what the heading shows.
    size_t previousUnder = out.items.size();
    // Summed in 64 bits and clamped to INT32_MAX when the heading's count is set.
    int64_t shown = 0;
    for (const S_outlineItem& item : items) {
        S_outlineItem copy;
        copy.objectNumber = translate(item.objectNumber);
        copy.title.copyFrom(item.title);
        copy.count = item.count;
        copy.first = translate(item.first);
        copy.last = translate(item.last);
        // At the top level `next` and `prev` are not translated but made by linkAtTop, since the
        // neighbour may be an item of an earlier input.
        if (item.parent == inputRoot && heading == nullptr) {
            linkAtTop(copy);
        } else if (item.parent == inputRoot) {
            // Fetched anew for each item: the push_back at the end of the loop body may move the
            // heading.
            S_outlineItem& top = out.items[headingIndex];
            copy.parent = top.objectNumber;
            if (top.first == 0) top.first = copy.objectNumber;
            top.last = copy.objectNumber;
            if (previousUnder < out.items.size()) {
                out.items[previousUnder].next = copy.objectNumber;
                copy.prev = out.items[previousUnder].objectNumber;
            }
            previousUnder = out.items.size();
            // item.count was recounted by countVisible, so an open item brings itself and what it
            // shows. Top-level items with counts 4, -2 and 0 add 5, 1 and 1, so the heading shows
            // 7.
            shown += 1 + (item.count > 0 ? item.count : 0);
        } else {
            // Below the top level the links stay within this input, so translating the numbers is
            // enough.
            copy.parent = translate(item.parent);
            copy.next = translate(item.next);
            copy.prev = translate(item.prev);
        }
        // Gives the output's number for the page. When the map holds none the item gets no /Dest
        // and remains as a title.
        if (item.destPage != 0 && map != nullptr) copy.destPage = map->find(item.destPage);
        // An action object is transferred and referred to by its new number; an action in place is
        // rewritten into copy.actionText with its references translated.
        if (item.action != 0) {
            copy.action = transferObject(output, input, item.action);
        } else if (!item.actionText.empty()) {
            transferValue(output, input, item.actionText.data(), item.actionText.size(),
                          copy.actionText);
        }
        out.items.push_back(std::move(copy));
    }
    if (heading != nullptr) {
        // Shown open, so that the input's outline looks as it did in its own file; the
        // root counts what every heading shows, where a plain merge leaves it alone.
        const int32_t count = shown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(shown);
        out.items[headingIndex].count = count;
        // The heading counts as one and adds what it shows: a root count of 5 and a heading that
        // shows 7 give 13.
        const int64_t total = static_cast<int64_t>(out.outlineCount) + 1 + count;
        out.outlineCount = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    }
    out.outlineItemCount = static_cast<int32_t>(out.items.size());
    out.hasOutlines = true;
}

// The output's outline as it stood before an append, so that one that runs out of memory
// half way leaves it whole.
class C_outlineMark {
  public:
    // Remembers the list's length, not its items: an append adds at the end and changes, among the
    // items already there, only the `next` of the last top-level one.
    explicit C_outlineMark(const S_outlineState& state)
        : items_(state.items.size()),
          root_(state.outlineRoot),
          first_(state.outlineFirst),
          last_(state.outlineLast),
          count_(state.outlineCount),
          hasOutlines_(state.hasOutlines) {}

    // Allocates nothing, as it runs when memory has just run out.
    void restore(S_outlineState& state) const {
        while (state.items.size() > items_) state.items.pop_back();
        // The one earlier item an append changes: its `next` may point to an item just removed.
        for (S_outlineItem& item : state.items)
            if (item.objectNumber == last_) item.next = 0;
        // When the failed append was the first, this is 0 again, and the next append reserves a
        // new root.
        state.outlineRoot = root_;
        state.outlineFirst = first_;
        state.outlineLast = last_;
        state.outlineCount = count_;
        state.outlineItemCount = static_cast<int32_t>(state.items.size());
        state.hasOutlines = hasOutlines_;
    }

  private:
    size_t items_;
    int32_t root_;
    int32_t first_;
    int32_t last_;
    int32_t count_;
    bool hasOutlines_;
};

}  // namespace

// `count` is added to the capacity, not to the number of items: with room for 100 and a count of
// 0, room for 200 is asked for. When the reservation fails the capacity returned is the old one.
int32_t growOutlines(S_outlineState& state, int32_t count) {
    if (count <= 0) count = defaultGrowth;
    size_t wanted = state.items.capacity() + static_cast<size_t>(count);
    try {
        state.items.reserve(wanted);
    } catch (const std::exception&) {
        // The vector grows as items come; reserving is only a hint.
    }
    return static_cast<int32_t>(state.items.capacity());
}

// The root's /First starts the walk. The /First and /Last read here are replaced by
// readOutlineItem with those of the items it finds, while /Count stays as the file gives it.
void readOutlines(C_inputDocument& input) {
    S_outlineState& state = input.outlines();
    if (state.outlineRoot == 0) return;
    S_objectText root;
    if (!readInputObject(input, state.outlineRoot, root)) return;
    size_t b = 0;
    size_t e = 0;
    const char* t = root.bytes.data();
    if (!objectDictionary(root, b, e)) return;
    state.outlineFirst = referenceValue(t, b, e, "/First");
    state.outlineLast = referenceValue(t, b, e, "/Last");
    state.outlineCount = integerValue(t, b, e, "/Count");
    growOutlines(state, 0);
    if (state.outlineFirst != 0) readOutlineItem(input, state.outlineFirst);
}

int32_t readOutlineItem(C_inputDocument& input, int32_t number) {
    if (input.xref() == nullptr) return 0;
    S_outlineState& state = input.outlines();
    C_destinationResolver resolver(input);
    // The root counts as seen, so a link back to it does not become an item. So do the items of
    // earlier calls, so a second call adds none of them again.
    std::unordered_set<int32_t> seen{state.outlineRoot};
    for (const S_outlineItem& item : state.items) seen.insert(item.objectNumber);

    // The links are rebuilt from the walk, so that the items written later form a tree
    // whatever the input's /Parent, /Prev and /Last say.
    struct S_pending {
        int32_t number;
        int32_t parent;  // index of the parent item, -1 at the top
    };
    // A stack of its own instead of recursion, so that a deeply nested outline does not use up the
    // call stack.
    std::vector<S_pending> pending{{number, -1}};
    std::vector<S_outlineItem>& items = state.items;
    const size_t firstNew = items.size();
    // Indexed like items; the items read before this walk take no part in it.
    std::vector<int32_t> parentIndex(firstNew, -1);
    // Index of the last child linked so far under each item, -1 for none; lastTop does the same
    // for the top level.
    std::vector<int32_t> lastChild(firstNew, -1);
    int32_t lastTop = -1;
    while (!pending.empty()) {
        S_pending p = pending.back();
        pending.pop_back();
        // Covers both the 0 of an absent link and an object reached a second time.
        if (p.number <= 0 || !seen.insert(p.number).second) continue;
        S_objectText object;
        // The links of an unreadable item are unknown, so its children and the siblings after it
        // are not reached through it.
        if (!readInputObject(input, p.number, object)) continue;
        S_outlineItem item;
        int32_t first = 0;
        int32_t next = 0;
        readItemFields(input, resolver, object, item, first, next);
        item.objectNumber = p.number;
        const int32_t index = static_cast<int32_t>(items.size());
        if (p.parent < 0) {
            item.parent = state.outlineRoot;
        } else {
            // This reference and `previous` below point into vectors that grow at the end of the
            // loop body, so they are used up before the push_back calls.
            S_outlineItem& parent = items[static_cast<size_t>(p.parent)];
            item.parent = parent.objectNumber;
            if (parent.first == 0) parent.first = p.number;
            parent.last = p.number;
        }
        int32_t& previous = p.parent < 0 ? lastTop : lastChild[static_cast<size_t>(p.parent)];
        if (previous >= 0) {
            items[static_cast<size_t>(previous)].next = p.number;
            item.prev = items[static_cast<size_t>(previous)].objectNumber;
        }
        previous = index;
        items.push_back(std::move(item));
        parentIndex.push_back(p.parent);
        lastChild.push_back(-1);
        // The sibling is pushed first, so that the child is popped first. With A having child B
        // and sibling C, the list becomes A, B, C: depth first, as countVisible and C_outlinePages
        // need it.
        pending.push_back({next, p.parent});
        pending.push_back({first, index});
    }
    if (items.size() > firstNew) {
        state.outlineFirst = items[firstNew].objectNumber;
        // lastTop is set here: the walk starts at the top level, and a child is pushed only after
        // its parent was added, so the first new item is a top-level one.
        state.outlineLast = items[static_cast<size_t>(lastTop)].objectNumber;
        countVisible(items, parentIndex, firstNew);
    }
    state.outlineItemCount = static_cast<int32_t>(items.size());
    return state.outlineItemCount;
}

bool mergeOutlines(C_outputDocument& output, C_inputDocument& input,
                   const S_inputHeading* heading) {
    const S_outlineState& in = input.outlines();
    // Taken before the try, so that it holds the state from before the first change.
    const C_outlineMark mark(output.outlines());
    try {
        appendItems(output, input, in.items, in.outlineRoot, heading);
    } catch (const std::bad_alloc&) {
        mark.restore(output.outlines());
        return false;
    }
    return true;
}

bool appendHeading(C_outputDocument& output, C_inputDocument& input,
                   const S_inputHeading& heading) {
    const C_outlineMark mark(output.outlines());
    try {
        // With an empty list only the heading is added. It shows nothing, so its count is 0 and
        // the root's count grows by 1.
        appendItems(output, input, std::vector<S_outlineItem>(), input.outlines().outlineRoot,
                    &heading);
    } catch (const std::bad_alloc&) {
        mark.restore(output.outlines());
        return false;
    }
    return true;
}

C_outlinePages::C_outlinePages(const S_outlineState& in) : in_(in) {
    const std::vector<S_outlineItem>& items = in.items;
    // Object number to index, to turn each item's parent number into a position in the list.
    std::unordered_map<int32_t, int32_t> indexOf;
    indexOf.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        indexOf.emplace(items[i].objectNumber, static_cast<int32_t>(i));
    parentIndex_.assign(items.size(), -1);
    // Depth first: a parent comes before its children, which keeps every walk up finite.
    for (size_t i = 0; i < items.size(); ++i) {
        // An item whose parent is the root, is not in the list or does not stand before it is
        // treated as top-level. One with neither page nor action enters no index and is kept only
        // when an item below it is.
        const S_outlineItem& item = items[i];
        auto parent = indexOf.find(item.parent);
        if (item.parent != in.outlineRoot && parent != indexOf.end() &&
            static_cast<size_t>(parent->second) < i)
            parentIndex_[i] = parent->second;
        if (item.destPage != 0)
            itemsOfPage_[item.destPage].push_back(static_cast<int32_t>(i));
        else if (item.action != 0 || !item.actionText.empty())
            pageless_.push_back(static_cast<int32_t>(i));
    }
    // Marks hold round numbers. 0 means never taken, as round_ is raised before its first use and
    // the first round is 1.
    taken_.assign(items.size(), 0);
    own_.assign(items.size(), 0);
    newIndex_.assign(items.size(), -1);
}

std::vector<S_outlineItem> C_outlinePages::itemsLeadingInto(
    const std::unordered_set<int32_t>& pages, bool keepPageless) {
    const std::vector<S_outlineItem>& items = in_.items;
    // Makes the marks of earlier rounds stale at once, without clearing arrays as long as the
    // whole outline for each output.
    ++round_;
    // Each item is taken once a round, with the items above it that are not yet taken:
    // the work is that of the items kept.
    std::vector<int32_t> chosen;
    // Climbs until it meets an item already taken this round; the items above that one were taken
    // with it. For two children of the same parent, the second adds just itself.
    auto take = [&](int32_t i) {
        while (i >= 0 && taken_[static_cast<size_t>(i)] != round_) {
            taken_[static_cast<size_t>(i)] = round_;
            chosen.push_back(i);
            i = parentIndex_[static_cast<size_t>(i)];
        }
    };
    for (int32_t page : pages) {
        auto found = itemsOfPage_.find(page);
        if (found == itemsOfPage_.end()) continue;
        for (int32_t i : found->second) {
            // Set apart from taken_, because the item may already have been taken as the parent of
            // another and still has to keep its own page.
            own_[static_cast<size_t>(i)] = round_;
            take(i);
        }
    }
    if (keepPageless)
        for (int32_t i : pageless_) take(i);
    // The pages come in no fixed order. Sorting the indices brings back the input's order and puts
    // parents before children, so newIndex_ of a parent is set before a child reads it.
    std::sort(chosen.begin(), chosen.end());

    std::vector<S_outlineItem> out;
    std::vector<int32_t> outParent;  // index in `out`, -1 at the top
    std::vector<int32_t> lastChild;
    out.reserve(chosen.size());
    int32_t lastTop = -1;
    for (int32_t chosenIndex : chosen) {
        const size_t i = static_cast<size_t>(chosenIndex);
        const S_outlineItem& item = items[i];
        S_outlineItem copy;
        copy.objectNumber = item.objectNumber;
        copy.title.copyFrom(item.title);
        // Only the sign matters here: countVisible sets the number from the items kept. An open
        // item that showed five children, of which two childless ones stay, gets 2.
        copy.count = item.count;
        // An item above the pages kept whose own page is elsewhere keeps only its title.
        if (own_[i] == round_) {
            // Still the input's page object; appendItems looks up the output's.
            copy.destPage = item.destPage;
        } else if (item.destPage == 0) {
            copy.action = item.action;
            copy.actionText = item.actionText;
        }
        // take() brings in the parent of each chosen item, so this entry was written in the
        // current round and not left from an earlier one.
        const int32_t p =
            parentIndex_[i] >= 0 ? newIndex_[static_cast<size_t>(parentIndex_[i])] : -1;
        const int32_t index = static_cast<int32_t>(out.size());
        if (p < 0) {
            copy.parent = in_.outlineRoot;
        } else {
            // Used before the push_back below, which may move the items.
            S_outlineItem& parent = out[static_cast<size_t>(p)];
            copy.parent = parent.objectNumber;
            if (parent.first == 0) parent.first = copy.objectNumber;
            parent.last = copy.objectNumber;
        }
        int32_t& previous = p < 0 ? lastTop : lastChild[static_cast<size_t>(p)];
        if (previous >= 0) {
            out[static_cast<size_t>(previous)].next = copy.objectNumber;
            copy.prev = out[static_cast<size_t>(previous)].objectNumber;
        }
        previous = index;
        newIndex_[i] = index;
        out.push_back(std::move(copy));
        outParent.push_back(p);
        lastChild.push_back(-1);
    }
    countVisible(out, outParent, 0);
    return out;
}

bool mergeOutlinesOfPages(C_outputDocument& output, C_inputDocument& input, C_outlinePages& outline,
                          const std::unordered_set<int32_t>& pages, bool keepPageless,
                          const S_inputHeading* heading) {
    const C_outlineMark mark(output.outlines());
    try {
        // The choice of the items is made inside the try as well, so running out of memory there
        // also ends in restore and false.
        appendItems(output, input, outline.itemsLeadingInto(pages, keepPageless),
                    input.outlines().outlineRoot, heading);
    } catch (const std::bad_alloc&) {
        mark.restore(output.outlines());
        // The part goes without the items it could not hold.
        return false;
    }
    return true;
}

// Writes the root and then the items under the numbers reserved at the append. The links are
// already the output's, so the order of the list does not matter to them.
bool writeOutlines(C_outputDocument& output) {
    S_outlineState& state = output.outlines();
    C_outputWriter& writer = output.writer();
    C_outputFile& file = writer.file();
    if (!output.isOpen() || !file.isOpen() || !state.hasOutlines || state.items.empty() ||
        state.outlineRoot == 0)
        return false;
    writer.beginObject(state.outlineRoot);
    file.writeFormat("\r\n<<\r\n/Type /Outlines\r\n/Count %u\r\n",
                     static_cast<unsigned>(state.outlineCount));
    // An import whose lines all name missing parents leaves the top level empty.
    if (state.outlineFirst != 0 && state.outlineLast != 0)
        file.writeFormat("/First %u 0 R\r\n/Last %u 0 R\r\n",
                         static_cast<unsigned>(state.outlineFirst),
                         static_cast<unsigned>(state.outlineLast));
    file.writeLiteral(">>\r\n");
    writer.endObject(state.outlineRoot);
    for (const S_outlineItem& item : state.items) {
        writer.beginObject(item.objectNumber);
        std::string text = "\r\n<<\r\n/Title " + titleSyntax(item.title) + "\r\n/Parent " +
                           std::to_string(item.parent) + " 0 R\r\n";
        // 0 stands for an item without /Count, so the key is left out.
        if (item.count != 0) text += "/Count " + std::to_string(item.count) + "\r\n";
        auto link = [&text](const char* key, int32_t n) {
            if (n != 0) text += std::string(key) + std::to_string(n) + " 0 R\r\n";
        };
        link("/Prev ", item.prev);
        link("/Next ", item.next);
        link("/First ", item.first);
        link("/Last ", item.last);
        if (item.destPage != 0) {
            // With page object 12 and a fit of 1 this gives /Dest [12 0 R /FitH].
            int32_t fit = item.fit >= 0 && item.fit <= 2 ? item.fit : 0;
            text += "/Dest [" + std::to_string(item.destPage) + " 0 R /" + fitNames[fit] + "]\r\n";
        }
        // The reference goes first; text is written in place only when there is no action object.
        if (item.action != 0) {
            text += "/A " + std::to_string(item.action) + " 0 R\r\n";
        } else if (!item.actionText.empty()) {
            text += "/A " + item.actionText + "\r\n";
        }
        text += ">>\r\n";
        file.writeText(text);
        writer.endObject(item.objectNumber);
    }
    state.outlinesWritten = true;
    return !file.failed();
}

// Each line holds the item's line number, its parent's line (0 at the top), its position among its
// siblings, the page and the title. For A with children B and C, followed by sibling D, the first
// three are 1 0 1, 2 1 1, 3 1 2 and 4 0 2. parentId and position are also stored in the document's
// items.
void listOutlines(C_inputDocument& document, FILE* out) {
    if (out == nullptr) return;
    S_outlineState& state = document.outlines();
    // Lines count from 1, which leaves 0 free to mean no parent.
    std::unordered_map<int32_t, int32_t> lineOf;
    for (size_t i = 0; i < state.items.size(); ++i)
        lineOf.emplace(state.items[i].objectNumber, static_cast<int32_t>(i) + 1);

    for (size_t i = 0; i < state.items.size(); ++i) {
        S_outlineItem& item = state.items[i];
        auto parent = lineOf.find(item.parent);
        item.parentId = parent == lineOf.end() ? 0 : parent->second;
        item.position = 1;
        auto previous = lineOf.find(item.prev);
        // Builds on the position of the previous sibling, which the walk placed earlier in the
        // list, so it has already been set.
        if (item.prev != 0 && previous != lineOf.end())
            item.position = state.items[static_cast<size_t>(previous->second) - 1].position + 1;
        // 0 is printed for an item that leads to no page.
        int32_t pageIndex = item.destPage != 0 ? document.pageIndexOf(item.destPage) : 0;
        std::fprintf(out, "%i %i %i %i ", static_cast<int>(i) + 1, item.parentId, item.position,
                     pageIndex);
        std::string title = bookmarkLineTitle(item.title);
        // Written by length, so a zero byte in the title does not cut it short.
        std::fwrite(title.data(), 1, title.size(), out);
        std::fputs("\r\n", out);
    }
}

}  // namespace colvane
