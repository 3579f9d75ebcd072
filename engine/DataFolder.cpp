/*
 * Locates data folders relative to the running executable, found through the /proc/self/exe link.
 */
#include "engine/DataFolder.h"

#include <system_error>

namespace skiff::engine {

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path(error) : exe.parent_path();
}

std::filesystem::path DataFolder(std::string_view name) {
  const auto folder = ExecutableFolder();
  auto beside = folder / name;
  std::error_code error;
  // With an error code, a missing folder answers false instead of throwing, and the share path is
  // returned unchecked.
  if (std::filesystem::is_directory(beside, error)) return beside;
  return (folder.parent_path() / "share" / "skiff" / name).lexically_normal();
}

}  // namespace skiff::engine
