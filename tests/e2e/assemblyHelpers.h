// Fixtures and independent checks for the assembly tests.
#pragma once

#include <filesystem>
#include <string>

#include "support/console.h"
#include "support/pdfFixture.h"
#include "support/render.h"
#include "support/run.h"

namespace colvane::test {

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

inline void copyInto(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace colvane::test
