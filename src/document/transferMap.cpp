#include "document/transferMap.h"

#include <exception>

namespace colvane {

bool C_transferMap::set(int32_t n, int32_t outputNumber) {
    const S_xrefEntry* entry = source_->entry(n);
    if (entry == nullptr) return false;
    if (static_cast<size_t>(n) >= numbers_.size()) {
        try {
            // The table's whole size at once: a copy reaches most of its objects.
            numbers_.resize(static_cast<size_t>(source_->count()));
        } catch (const std::exception&) {
            return false;
        }
    }
    numbers_[static_cast<size_t>(n)] = {outputNumber, entry->definition};
    return true;
}

}  // namespace colvane
