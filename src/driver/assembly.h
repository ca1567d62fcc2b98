// Assembly of one output PDF (optionally split into numbered files) from the inputs
// of the file list and of the script file.
#pragma once

#include "driver/settings.h"

namespace colvane {

// Returns the number of pages inserted.
[[nodiscard]] int runAssembly(const S_settings& settings);

}  // namespace colvane
