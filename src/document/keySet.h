// A set of byte strings held by their 64-bit hashes in one flat table: adding or asking
// costs one probe into contiguous memory, where a set of strings would chase a node and
// its string through the heap for each. Two strings of one hash count as one (a chance
// of about n² in 2⁶⁵ for n strings), so a caller that uses it to keep names apart can at
// worst give a new name where none was needed, never the same name twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace colvane {

class C_keySet {
  public:
    // True when `key` was not held yet: it is held from now on. Throws std::bad_alloc.
    bool insert(std::string_view key) { return insertHash(hashOf(key)); }
    // The same for the key whose hashOf is `h`.
    bool insertHash(uint64_t h) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == h) return false;
            if (slots_[i] == 0) {
                slots_[i] = h;
                ++count_;
                return true;
            }
        }
    }
    bool contains(std::string_view key) const {
        if (slots_.empty()) return false;
        const uint64_t h = hashOf(key);
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == h) return true;
            if (slots_[i] == 0) return false;
        }
    }
    size_t size() const { return count_; }
    static uint64_t hashOf(std::string_view key) {
        const uint64_t h = std::hash<std::string_view>{}(key);
        return h != 0 ? h : 1;  // 0 marks an empty slot
    }

  private:
    // Memory that runs out (std::bad_alloc) leaves the table as it was.
    void grow() {
        std::vector<uint64_t> wider(slots_.empty() ? 64 : 2 * slots_.size(), 0);
        for (uint64_t h : slots_) {
            if (h == 0) continue;
            size_t i = h & (wider.size() - 1);
            while (wider[i] != 0) i = (i + 1) & (wider.size() - 1);
            wider[i] = h;
        }
        slots_.swap(wider);
    }

    std::vector<uint64_t> slots_;  // a power of two in size, at most half full
    size_t count_ = 0;
};

}  // namespace colvane
