/*
 * Writes the output through a buffer of 1 MiB and keeps track of where its end is. Pieces,
 * formatted or not, come to writeBytes(), which as a rule adds them to pending_ and advances end_,
 * so that position() can give an offset before the bytes reach the file. Once handle() lends the
 * stream out, the end is unknown until position() asks the file. After prepareReadBack() the next
 * write or position() seeks to the end first. Failures are gathered in failed_, so callers may
 * write on and check once.
 */
#include "document/outputFile.h"

#include <exception>

#include "platform/fileio.h"
#include "platform/platform.h"

namespace colvane {

namespace {
// Most formatted pieces fit here; longer ones take a buffer of their own.
constexpr size_t smallFormatBuffer = 256;
// Writes gather up to this much; a larger piece goes to the file directly.
constexpr size_t pendingCapacity = 1 << 20;
}  // namespace

C_outputFile::~C_outputFile() {
    if (file_ == nullptr) return;
    writePending();
    fclose(file_);
}

bool C_outputFile::open(const std::string& name) {
    file_ = platform::openFile(name, "wb+");
    if (file_ == nullptr) return false;
    end_ = 0;
    endKnown_ = true;
    try {
        pending_.reserve(pendingCapacity);
    } catch (const std::exception&) {
        // Without the buffer, pieces are gathered as memory allows.
    }
    return true;
}

FILE* C_outputFile::handle() {
    writePending();
    endKnown_ = false;
    return file_;
}

void C_outputFile::writePending() {
    if (pending_.empty() || file_ == nullptr) return;
    returnToEnd();
    noteWriteResult(fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size());
    pending_.clear();
}

void C_outputFile::returnToEnd() {
    if (!readBack_) return;
    // C requires a seek between reading and writing on one stream, and reading may have moved it
    // away from the end.
    if (platform::seekFile(file_, 0, SEEK_END) != 0) failed_ = true;
    readBack_ = false;
}

bool C_outputFile::writeBytes(const char* bytes, size_t count) {
    if (file_ == nullptr) {
        failed_ = true;
        return false;
    }
    returnToEnd();
    if (count == 0) return true;
    end_ += static_cast<int64_t>(count);
    // With 1,000,000 bytes gathered, a piece of 100,000 would pass 1,048,576, so the gathered
    // bytes go out and the piece starts the buffer anew. Writing them first also keeps the order
    // when a large piece goes directly.
    if (pending_.size() + count > pendingCapacity) {
        writePending();
        if (count >= pendingCapacity) {
            bool ok = fwrite(bytes, 1, count, file_) == count;
            noteWriteResult(ok);
            return ok;
        }
    }
    try {
        pending_.append(bytes, count);
    } catch (const std::exception&) {
        // A failed append leaves pending_ as it was, so it can still go to the file ahead of this
        // piece.
        writePending();
        bool ok = fwrite(bytes, 1, count, file_) == count;
        noteWriteResult(ok);
        return ok;
    }
    return !failed_;
}

bool C_outputFile::writeUnsigned(uint64_t value) {
    char digits[20];
    // Fills from the right: 407 ends with n at 17 and writes three digits. Twenty places hold the
    // largest 64-bit value, and 0 still gives one digit.
    size_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return writeBytes(digits + n, sizeof digits - n);
}

bool C_outputFile::writeFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = writeFormatList(format, args);
    va_end(args);
    return ok;
}

bool C_outputFile::writeFormatList(const char* format, va_list args) {
    char small[smallFormatBuffer];
    va_list copy;
    // The first vsnprintf uses up args; the second, for text of 256 characters or more, needs a
    // copy of its own.
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, args);
    bool ok;
    if (n < 0) {
        ok = false;
        failed_ = true;
    } else if (static_cast<size_t>(n) < sizeof small) {
        ok = writeBytes(small, static_cast<size_t>(n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(&big[0], big.size(), format, copy);
        ok = writeBytes(big.data(), static_cast<size_t>(n));
    }
    va_end(copy);
    return ok;
}

void C_outputFile::overwriteStart(const char* bytes, size_t count) {
    writePending();
    if (platform::seekFile(file_, 0, SEEK_SET) != 0) failed_ = true;
    noteWriteResult(fwrite(bytes, 1, count, file_) == count);
    if (platform::seekFile(file_, 0, SEEK_END) != 0) failed_ = true;
    endKnown_ = false;
}

int64_t C_outputFile::position() {
    if (file_ == nullptr) return 0;
    returnToEnd();
    if (endKnown_) return end_;
    writePending();
    int64_t p = platform::tellFile(file_);
    if (p < 0) {
        failed_ = true;
        return 0;
    }
    end_ = p;
    endKnown_ = true;
    return end_;
}

void C_outputFile::prepareReadBack() {
    flush();
    readBack_ = true;
}

void C_outputFile::flush() {
    writePending();
    if (fflush(file_) != 0) failed_ = true;
}

// The new stream is owned here from now on and must stand where writing goes on, as no seek to its
// end follows.
void C_outputFile::replace(FILE* other) {
    writePending();
    if (file_ != nullptr && fclose(file_) != 0) failed_ = true;
    file_ = other;
    readBack_ = false;
    endKnown_ = false;
    unnamed_ = false;
}

bool C_outputFile::writeUnnamed(const std::string& name) {
    // A position of 0 means nothing has reached the named file yet; what is gathered in pending_
    // goes to the new one, and end_ stays right.
    if (file_ == nullptr || failed_ || unnamed_ || platform::tellFile(file_) != 0) return false;
    FILE* other = platform::openUnnamedBeside(name);
    if (other == nullptr) return false;
    if (fclose(file_) != 0) {
        fclose(other);
        file_ = nullptr;
        failed_ = true;
        return false;
    }
    file_ = other;
    unnamed_ = true;
    return true;
}

void C_outputFile::close() {
    if (file_ == nullptr) return;
    writePending();
    if (fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
}

}  // namespace colvane
