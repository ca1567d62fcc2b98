// Where the links of copied pages lead in the output. Named destinations of different
// inputs share one Dests tree there, so a key that an earlier input of the output
// already gave is renamed, and the uses copied with the pages follow; an output that
// takes only some pages keeps the names and links that lead into them, and the others
// become links without an action, never links to another page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/keySet.h"
#include "document/objectEdits.h"
#include "outlines/destinations.h"

namespace colvane {

class C_inputDocument;
class C_outputDocument;
struct S_linkEntries;

// Keys and the slots they name, in one flat table probed by hash: a map of strings
// would allocate a node for each of an input's names.
class C_slotIndex {
  public:
    // Room for `count` keys; throws std::bad_alloc. Each key must outlive the index.
    void reserve(size_t count);
    // False when `key`, whose C_keySet::hashOf is `hash`, is held already (its slot stays).
    bool insert(std::string_view key, uint64_t hash, size_t slot);
    // The slot of `key`; -1 when none.
    int64_t find(std::string_view key) const;

  private:
    struct S_cell {
        uint64_t hash = 0;  // 0 for an empty cell
        std::string_view key;
        size_t slot = 0;
    };
    std::vector<S_cell> cells_;  // a power of two in size, at most half full
};

// The named destinations of one input, for every output it gives pages to: each key
// once (the first of equal keys of the tree, then those of the catalog's /Dests), and
// the page each leads to, found when first asked.
class C_inputDestinations {
  public:
    explicit C_inputDestinations(C_inputDocument& input);
    C_destinationResolver& resolver() { return resolver_; }
    bool empty() const { return slots_.empty(); }
    size_t size() const { return slots_.size(); }
    const S_nameEntry& entry(size_t slot) const;
    // The slot of an entry of the tree or of the catalog's /Dests; -1 for a key given
    // again there.
    int64_t slotOfTree(size_t index) const { return at(treeSlots_, index); }
    int64_t slotOfCatalog(size_t index) const { return at(catalogSlots_, index); }
    // The slot a use names (a name when `asName`, a string otherwise); -1 when none.
    int64_t slotOfUse(std::string_view key, bool asName) const;
    // C_keySet::hashOf the slot's key.
    uint64_t hashOf(size_t slot) const { return slots_[slot].hash; }
    // The page a slot leads to, 0 for none.
    int32_t page(size_t slot);
    // The slots that lead to the page object `pageObject`, in slot order.
    const std::vector<size_t>& slotsOfPage(int32_t pageObject);

  private:
    struct S_slot {
        bool inCatalog;
        size_t index;
        int32_t page;  // -1 until asked
        uint64_t hash;
    };
    static int64_t at(const std::vector<int64_t>& slots, size_t index) {
        return index < slots.size() ? slots[index] : -1;
    }

    C_inputDocument& input_;
    C_destinationResolver resolver_;
    std::vector<S_slot> slots_;
    std::vector<int64_t> treeSlots_;
    std::vector<int64_t> catalogSlots_;
    // Each key's slot, as a reader looks keys up.
    C_slotIndex treeKeys_;
    C_slotIndex catalogKeys_;
    bool pagesIndexed_ = false;
    std::unordered_map<int32_t, std::vector<size_t>> byPage_;
};

// The destinations of one input in one output: which names the output keeps and under
// which keys, and the edits of the copied links. `pages` (input page objects) are the
// pages the output takes, null for all of them; they outlive it.
class C_destinationEdits : public C_objectEdits {
  public:
    C_destinationEdits(C_outputDocument& output, C_inputDestinations& input,
                       const std::unordered_set<int32_t>* pages);
    // The key the output gives to an entry of the input's tree or catalog's /Dests; null
    // when it does not keep it.
    const pdfString* keyOfTree(size_t index) const { return keyOf(input_.slotOfTree(index)); }
    const pdfString* keyOfCatalog(size_t index) const { return keyOf(input_.slotOfCatalog(index)); }
    // The page an entry the output keeps leads to.
    int32_t pageOf(bool inCatalog, size_t index) const {
        const int64_t slot = inCatalog ? input_.slotOfCatalog(index) : input_.slotOfTree(index);
        return slot < 0 ? 0 : input_.page(static_cast<size_t>(slot));
    }
    void edit(const char* text, size_t begin, size_t end, std::vector<S_textEdit>& edits) override;

  private:
    struct S_renamed {
        pdfString key;
        std::string written;  // as a string in a destination
    };
    enum class fate { keep, replace, drop };

    const pdfString* keyOf(int64_t slot) const;
    bool leadsInto(int32_t page) const;
    // What becomes of the destination value text[v, stop); the new value on replace.
    fate fateOf(const char* text, size_t v, size_t stop, std::string& replacement);
    void editLink(const char* text, const S_linkEntries& entries, std::vector<S_textEdit>& edits);
    void editGoTo(const char* text, const S_linkEntries& entries, std::vector<S_textEdit>& edits);
    void editAnnotations(const char* text, size_t begin, size_t stop,
                         std::vector<S_textEdit>& edits);

    C_inputDestinations& input_;
    const std::unordered_set<int32_t>* pages_;
    // Per slot: -1 when the output does not keep it, 0 under its own key, k for the key
    // renamed_[k - 1].
    std::vector<int32_t> kept_;
    std::vector<S_renamed> renamed_;
};

// The destinations of an input; null when memory ran out.
std::unique_ptr<C_inputDestinations> readDestinations(C_inputDocument& input);
// Those of one output; null when memory ran out (the links are then copied as they are).
std::unique_ptr<C_destinationEdits> planDestinations(C_outputDocument& output,
                                                     C_inputDestinations& input,
                                                     const std::unordered_set<int32_t>* pages);

}  // namespace colvane
