// The security operations on documents: the output settings of the command line and
// the encryption pass around a finished output's file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "security/encryptionPass.h"
#include "security/outputSecurity.h"
#include "syntax/xrefTable.h"

namespace colvane {

class C_pdfFile;

// Output security settings given on the command line; returns the document.
C_pdfFile& setSecurity(C_pdfFile& document, const char* userPassword, const char* ownerPassword,
                       bool noEncryption, const char* restrictions, int32_t keyLength);

// Where each object of a finished clear output lies, in number order: from its table
// offset to the first "endobj" after which only white space or another object's header
// comes before the next object in the file begins (the end of the file for the last).
// An object whose "endobj" is not found gets an end at its begin, which the pass fails.
// Entries in use that were never written are reported on standard error and left out.
// False when the file cannot be read at all.
bool clearObjectExtents(const C_pdfXrefTable& table, FILE* clear,
                        std::vector<S_clearObject>& objects);

// Every object of the clear output that `table` describes, encrypted in number order
// into `destination` (its header already there), then the encryption dictionary under a
// number of its own, which becomes the trailer's /Encrypt; the table then places each
// object in the new file. False when any object could not be written.
[[nodiscard]] bool encryptClearOutput(C_outputSecurity& handler, C_pdfXrefTable& table, FILE* clear,
                                      FILE* destination);

// The encryption pass of a finished output: writes every object encrypted into a
// new scratch file next to the output and hands it to the document (replaceFile). False
// when it failed; the output is then marked as not written, so that it is not left
// in the clear.
[[nodiscard]] bool encryptOutputFile(C_pdfFile& output);

}  // namespace colvane
