// The information listing and the in-place update of existing files.
#pragma once

#include "driver/settings.h"

namespace colvane {

// Both return whether they wrote anything: a listing of at least one file, or at
// least one file updated.
[[nodiscard]] bool runListing(const S_settings& settings);
[[nodiscard]] bool runUpdate(const S_settings& settings);

}  // namespace colvane
