// The encryption pass of a finished output: every object of the clear file, encrypted
// with the output's handler, written one after another into a new file, then the
// encryption dictionary. The pass knows nothing of a cross-reference table: its caller
// says where each object's bytes lie in the clear file and gets back where each one
// begins in the new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "security/outputSecurity.h"
#include "syntax/fileWindow.h"

namespace colvane {

// One object of the clear file: its bytes run from its "N G obj" at `begin` to just
// after its "endobj" at `end`.
struct S_clearObject {
    int32_t number = 0;
    int32_t generation = 0;
    int64_t begin = 0;
    int64_t end = 0;
};

class C_encryptionPass {
  public:
    // Reads `clear` and writes `destination` from its end (its header already there);
    // neither is owned. `handler` is the output's.
    C_encryptionPass(C_outputSecurity& handler, FILE* clear, FILE* destination);
    C_encryptionPass(const C_encryptionPass&) = delete;
    C_encryptionPass& operator=(const C_encryptionPass&) = delete;

    // Prepares the handler's entries and encrypts `objects` in the order given, then
    // writes the encryption dictionary as object `dictionaryNumber` (which the caller
    // reserved). `offsets[k]` becomes where objects[k] begins in the new file (-1 for
    // one that failed), `dictionaryOffset` where the dictionary does. False when any of
    // them could not be read, encrypted or written: the new file is then no document.
    [[nodiscard]] bool run(const std::vector<S_clearObject>& objects, int32_t dictionaryNumber,
                           std::vector<int64_t>& offsets, int64_t& dictionaryOffset);

  private:
    // Where the object begins in the new file, or -1.
    int64_t encryptObject(const S_clearObject& object);
    int64_t encryptWholeObject(const S_clearObject& object);
    // An object whose stream data are large, encrypted in pieces; false when it is not
    // one (it is then encrypted whole), with `at` what came of it otherwise.
    bool encryptLargeObject(const S_clearObject& object, int64_t& at);
    bool readObject(const S_clearObject& object, std::string& text);
    // An indirect /Length, read in the clear file.
    bool resolveLength(int32_t reference, int64_t& value) const;
    bool writePending();
    // Where the next object goes; the destination's position the first time.
    bool placeNext();

    C_outputSecurity& handler_;
    FILE* clear_;
    FILE* destination_;
    C_fileWindow window_;
    int64_t clearSize_ = 0;
    std::vector<std::pair<int32_t, int64_t>> begins_;  // by number, for the lengths
    std::string pending_;                              // encrypted objects not yet written
    int64_t at_ = -1;  // where the next one goes in the new file; -1 until known
};

}  // namespace colvane
