// The security operations on documents: the output settings of the command line and
// the encryption pass around a finished output's file.
#pragma once

#include <cstdint>

namespace colvane {

class C_outputDocument;
class C_pdfFile;

// Output security settings given on the command line; returns the document.
C_pdfFile& setSecurity(C_pdfFile& document, const char* userPassword, const char* ownerPassword,
                       bool noEncryption, const char* restrictions, int32_t keyLength);

// The encryption pass of a finished output: writes every object encrypted into a
// new scratch file next to the output and hands it to the document (replaceFile). False
// when it failed; the output is then marked as not written, so that it is not left
// in the clear.
[[nodiscard]] bool encryptOutputFile(C_outputDocument& output);

}  // namespace colvane
