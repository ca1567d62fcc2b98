// The numbers that the objects of one input received in one output: the graft map
// of one source and one destination. An output that receives the same input's
// objects again starts with a new map.
#pragma once

#include <cstdint>
#include <vector>

#include "syntax/xrefTable.h"

namespace colvane {

class C_transferMap {
  public:
    // `source` is the input's table; it outlives the map.
    explicit C_transferMap(const C_pdfXrefTable& source) : source_(&source) {}

    // The output number object n received, 0 while it has none. A number given before
    // the scan of the input redefined the entry is no longer the object's.
    int32_t find(int32_t n) const {
        const S_xrefEntry* entry = source_->entry(n);
        if (entry == nullptr || static_cast<size_t>(n) >= numbers_.size()) return 0;
        const S_mapped& mapped = numbers_[static_cast<size_t>(n)];
        return mapped.definition == entry->definition ? mapped.number : 0;
    }
    // Records the output number of object n; false outside the input's table, or
    // without the memory for the record (the object is then copied again if asked for).
    bool set(int32_t n, int32_t outputNumber);
    // Forgets every number: the map of a new output.
    void clear() { numbers_.clear(); }

  private:
    struct S_mapped {
        int32_t number = 0;
        uint32_t definition = 0;  // the entry's definition when the number was given
    };
    const C_pdfXrefTable* source_;
    std::vector<S_mapped> numbers_;
};

}  // namespace colvane
