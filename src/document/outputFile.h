// The file an output is written into. Writes gather in one large buffer and the
// position is counted, so that neither costs a system call per object. A failed write
// sets a sticky flag that the document's finishing reports; reading objects back from
// the file moves its position, so the next write first returns to the end.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace colvane {

class C_outputFile {
  public:
    C_outputFile() = default;
    ~C_outputFile();
    C_outputFile(const C_outputFile&) = delete;
    C_outputFile& operator=(const C_outputFile&) = delete;

    // Creates (or empties) the file for writing and reading back; false when it cannot.
    bool open(const std::string& name);
    bool isOpen() const { return file_ != nullptr; }
    // The file itself, with everything written so far in it; writing through it
    // bypasses the count, so the next position() asks the file.
    FILE* handle();

    bool writeBytes(const char* bytes, size_t count);
    bool writeText(const std::string& text) { return writeBytes(text.data(), text.size()); }
    template <size_t n>
    bool writeLiteral(const char (&text)[n]) {
        return writeBytes(text, n - 1);
    }
    // The decimal digits of `value`, as "%u" writes them, without a format to interpret.
    bool writeUnsigned(uint64_t value);
    bool writeFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool writeFormatList(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Replaces the first bytes of the file, then returns to its end.
    void overwriteStart(const char* bytes, size_t count);
    // The end of what was written; 0 when the file is not open or cannot tell.
    int64_t position();
    void noteWriteResult(bool ok) {
        if (!ok) failed_ = true;
    }
    bool failed() const { return failed_; }

    // Flushes what was written so that it can be read back through handle().
    void prepareReadBack();
    void flush();
    // Takes `other` as the file written from now on, closing the current one.
    void replace(FILE* other);
    // Goes on writing into a file without a name beside `name` (which stays, empty), as
    // long as nothing has reached the named one yet; false when it stays with the named
    // file. For an output that is written again in full at its end.
    bool writeUnnamed(const std::string& name);
    bool unnamed() const { return unnamed_; }
    // Closes the file; a failure to close counts as a failed write.
    void close();

  private:
    void returnToEnd();
    // Hands the gathered bytes to the file.
    void writePending();

    FILE* file_ = nullptr;
    bool failed_ = false;
    bool readBack_ = false;  // the file was read from: seek to its end before writing
    std::string pending_;    // written, not yet handed to the file
    int64_t end_ = 0;        // the end of what was written, while endKnown_
    bool endKnown_ = false;
    bool unnamed_ = false;
};

}  // namespace colvane
