// A read-only file seen through a few buffers: reads near earlier ones, which is how
// objects are taken from a document, cost no system call. Taking a document's pages in
// order walks several regions of its file at once (page objects, their contents, their
// fonts), so each region keeps a buffer of its own; a read that no buffer holds refills
// the least recently used one from there with one large read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace colvane {

class C_fileWindow {
  public:
    static constexpr size_t defaultSize = 64 * 1024;
    static constexpr size_t slotCount = 8;

    // `size` is the size of each buffer; they are allocated when first filled.
    explicit C_fileWindow(FILE* file = nullptr, size_t size = defaultSize);
    C_fileWindow(const C_fileWindow&) = delete;
    C_fileWindow& operator=(const C_fileWindow&) = delete;

    // Reads `file` from now on; what the buffers held is forgotten.
    void attach(FILE* file);
    FILE* file() const { return file_; }

    // The bytes from `offset` on that a buffer holds, after filling one from there when
    // none holds `offset`; `available` is 0 at the end of the file, on a read error (see
    // failed) and for a negative offset.
    const char* bytesAt(int64_t offset, size_t& available);
    // The same without filling: null when no buffer holds `offset`.
    const char* heldAt(int64_t offset, size_t& available);
    // Fills a buffer from `offset` even when one holds it (near its end).
    const char* refillAt(int64_t offset, size_t& available);
    size_t bufferSize() const { return size_; }
    // Reads `count` bytes at `offset` straight into `destination`, past the buffers (for
    // objects larger than they are); the count read, short at the end of the file or on
    // an error.
    size_t readDirect(int64_t offset, char* destination, size_t count);
    // The last read stopped short because the file could not be read, not at its end.
    bool failed() const { return failed_; }

  private:
    // Fills the least recently used buffer from `start` and gives the bytes from `offset`.
    const char* fill(int64_t start, int64_t offset, size_t& available);

    struct S_slot {
        std::unique_ptr<char[]> bytes;
        int64_t start = 0;
        size_t length = 0;
        uint64_t used = 0;  // when it was last read from; 0 = never filled
    };

    FILE* file_ = nullptr;
    size_t size_;
    std::array<S_slot, slotCount> slots_;
    uint64_t clock_ = 0;
    bool failed_ = false;
};

}  // namespace colvane
