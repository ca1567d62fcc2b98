// The encryption pass around a finished output's file.
#pragma once

#include <cstdint>

namespace colvane {

class C_outputDocument;

// The encryption pass of a finished output: writes every object encrypted into a
// new scratch file next to the output and hands it to the document (replaceFile). False
// when it failed; the output is then marked as not written, so that it is not left
// in the clear.
[[nodiscard]] bool encryptOutputFile(C_outputDocument& output);

}  // namespace colvane
