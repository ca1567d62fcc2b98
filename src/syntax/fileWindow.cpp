#include "syntax/fileWindow.h"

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

const char* C_fileWindow::bytesAt(int64_t offset, size_t& available) {
    available = 0;
    if (file_ == nullptr || offset < 0) return nullptr;
    S_slot* oldest = &slots_[0];
    for (S_slot& slot : slots_) {
        if (slot.length > 0 && offset >= slot.start &&
            offset - slot.start < static_cast<int64_t>(slot.length)) {
            slot.used = ++clock_;
            const size_t skip = static_cast<size_t>(offset - slot.start);
            available = slot.length - skip;
            return slot.bytes.get() + skip;
        }
        if (slot.used < oldest->used) oldest = &slot;
    }
    if (!oldest->bytes) {
        // Left uninitialised: only the bytes a read filled are ever looked at.
        oldest->bytes.reset(new (std::nothrow) char[size_]);
        if (!oldest->bytes) return nullptr;
    }
    oldest->start = offset;
    oldest->length = readDirect(offset, oldest->bytes.get(), size_);
    oldest->used = oldest->length > 0 ? ++clock_ : 0;
    available = oldest->length;
    return available > 0 ? oldest->bytes.get() : nullptr;
}

}  // namespace colvane
