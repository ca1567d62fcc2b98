// The encryption pass around a finished output's file.
#pragma once

#include <cstdio>
#include <vector>

#include "security/encryptionPass.h"

namespace colvane {

class C_outputDocument;
class C_outputSecurity;
class C_outputWriter;

// Where each object the writer wrote lies in the clear output, in number order, as the
// writer recorded it. Entries in use that were never written are reported on standard
// error and left out; an object whose end was not recorded gets an end at its begin,
// which the pass fails.
void clearObjectsOf(const C_outputWriter& writer, std::vector<S_clearObject>& objects);

// Every object of the clear output, encrypted in number order into `destination` (its
// header already there), then the encryption dictionary under a number of its own,
// which becomes the trailer's /Encrypt; the table then places each object in the new
// file. False when any object could not be written.
[[nodiscard]] bool encryptClearOutput(C_outputSecurity& handler, C_outputWriter& writer,
                                      FILE* clear, FILE* destination);

// The encryption pass of a finished output: writes every object encrypted into a
// new scratch file next to the output and hands it to the document (replaceFile). False
// when it failed; the output is then marked as not written, so that it is not left
// in the clear.
[[nodiscard]] bool encryptOutputFile(C_outputDocument& output);

// The output's /ID, from random bytes, the time, its bare name and the size of the clear
// file: an encrypting pass makes it before the key is made from it.
[[nodiscard]] bool makeOutputId(C_outputDocument& output, FILE* clear);

}  // namespace colvane
