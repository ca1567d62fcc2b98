#include "document/outputFile.h"

#include <sys/types.h>

#include "platform/fileio.h"
#include "platform/platform.h"

namespace colvane {

namespace {
// Most formatted pieces fit here; longer ones take a buffer of their own.
constexpr size_t smallFormatBuffer = 256;
}  // namespace

C_outputFile::~C_outputFile() {
    if (file_ != nullptr) fclose(file_);
}

bool C_outputFile::open(const std::string& name) {
    file_ = platform::openFile(name, "wb+");
    return file_ != nullptr;
}

void C_outputFile::returnToEnd() {
    if (!readBack_) return;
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
    bool ok = fwrite(bytes, 1, count, file_) == count;
    noteWriteResult(ok);
    return ok;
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
    if (platform::seekFile(file_, 0, SEEK_SET) != 0) failed_ = true;
    noteWriteResult(fwrite(bytes, 1, count, file_) == count);
    if (platform::seekFile(file_, 0, SEEK_END) != 0) failed_ = true;
}

int64_t C_outputFile::position() {
    if (file_ == nullptr) return 0;
    returnToEnd();
    int64_t p = platform::tellFile(file_);
    if (p < 0) {
        failed_ = true;
        return 0;
    }
    return static_cast<int64_t>(p);
}

void C_outputFile::prepareReadBack() {
    flush();
    readBack_ = true;
}

void C_outputFile::flush() {
    if (fflush(file_) != 0) failed_ = true;
}

void C_outputFile::replace(FILE* other) {
    if (file_ != nullptr && fclose(file_) != 0) failed_ = true;
    file_ = other;
    readBack_ = false;
}

void C_outputFile::close() {
    if (file_ == nullptr) return;
    if (fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
}

}  // namespace colvane
