#include "syntax/fileWindow.h"

#include <algorithm>
#include <new>

#include "platform/fileio.h"

namespace colvane {

C_fileWindow::C_fileWindow(FILE* file, size_t size) : file_(file), size_(size) {}

void C_fileWindow::attach(FILE* file) {
    file_ = file;
    for (S_slot& slot : slots_) {
        slot.length = 0;
        slot.used = 0;
    }
    failed_ = false;
}

size_t C_fileWindow::readDirect(int64_t offset, char* destination, size_t count) {
    failed_ = false;
    if (file_ == nullptr || offset < 0 || count == 0) return 0;
    if (platform::seekFile(file_, offset, SEEK_SET) != 0) {
        failed_ = true;
        return 0;
    }
    const size_t got = fread(destination, 1, count, file_);
    if (got < count && ferror(file_)) {
        failed_ = true;
        clearerr(file_);
    }
    return got;
}

const char* C_fileWindow::heldAt(int64_t offset, size_t& available) {
    available = 0;
    if (offset < 0) return nullptr;
    for (S_slot& slot : slots_) {
        if (slot.length > 0 && offset >= slot.start &&
            offset - slot.start < static_cast<int64_t>(slot.length)) {
            slot.used = ++clock_;
            const size_t skip = static_cast<size_t>(offset - slot.start);
            available = slot.length - skip;
            return slot.bytes.get() + skip;
        }
    }
    return nullptr;
}

const char* C_fileWindow::bytesAt(int64_t offset, size_t& available) {
    available = 0;
    if (file_ == nullptr || offset < 0) return nullptr;
    if (const char* held = heldAt(offset, available)) return held;
    // Reads that walk backwards (objects written after the ones they refer to, read in
    // number order) would refill a buffer at every step: a read just before a buffer
    // fills the one that ends where that one starts.
    const int64_t size = static_cast<int64_t>(size_);
    int64_t next = -1;  // the nearest buffer that starts after offset, within a buffer's size
    for (const S_slot& slot : slots_) {
        if (slot.length > 0 && slot.start > offset && slot.start - offset < size &&
            (next < 0 || slot.start < next))
            next = slot.start;
    }
    return fill(next < 0 ? offset : std::max<int64_t>(0, next - size), offset, available);
}

const char* C_fileWindow::refillAt(int64_t offset, size_t& available) {
    available = 0;
    if (file_ == nullptr || offset < 0) return nullptr;
    return fill(offset, offset, available);
}

const char* C_fileWindow::fill(int64_t start, int64_t offset, size_t& available) {
    S_slot* oldest = &slots_[0];
    for (S_slot& slot : slots_)
        if (slot.used < oldest->used) oldest = &slot;
    if (!oldest->bytes) {
        // Left uninitialised: only the bytes a read filled are ever looked at.
        oldest->bytes.reset(new (std::nothrow) char[size_]);
        if (!oldest->bytes) return nullptr;
    }
    oldest->start = start;
    oldest->length = readDirect(start, oldest->bytes.get(), size_);
    oldest->used = oldest->length > 0 ? ++clock_ : 0;
    if (offset - start >= static_cast<int64_t>(oldest->length)) return nullptr;
    const size_t skip = static_cast<size_t>(offset - start);
    available = oldest->length - skip;
    return oldest->bytes.get() + skip;
}

}  // namespace colvane
