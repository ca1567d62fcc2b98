// The information listing and the in-place update of existing files.
#pragma once

#include "driver/settings.h"

namespace colvane {

void runListing(const S_settings& settings);
void runUpdate(const S_settings& settings);

}  // namespace colvane
