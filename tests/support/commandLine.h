// Reading a command line in tests, without running the program.
#pragma once

#include <string>
#include <vector>

#include "driver/settings.h"

namespace colvane::test {

// Parses the given arguments (the program name is added) into a fresh `settings`.
inline void parseArguments(const std::vector<std::string>& args, S_settings& settings) {
    std::vector<const char*> argv{"colvane"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    parseCommandLine(static_cast<int>(argv.size()), argv.data(), settings);
}

}  // namespace colvane::test
