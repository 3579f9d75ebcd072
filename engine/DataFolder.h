// Where a program finds the data files it ships with (built-in resources, project templates).
//
// A build tree keeps them beside the executable; an installed tree keeps executables in bin/
// and data in share/skiff/, so the second place is tried relative to the executable too. No
// absolute path is built in, so an installed tree can be moved as a whole.
#pragma once

#include <filesystem>
#include <string_view>

namespace skiff::engine {

// The folder of the running executable (the working folder if it cannot be told).
std::filesystem::path ExecutableFolder();

// <executable folder>/NAME when it exists, else <executable folder>/../share/skiff/NAME (which
// need not exist: the caller reports what is missing).
std::filesystem::path DataFolder(std::string_view name);

}  // namespace skiff::engine
