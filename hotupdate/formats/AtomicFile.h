// Replacing a file so that readers (and a crash) only ever see the old or the new content: the
// bytes go to a uniquely named sibling, which is flushed and then renamed over the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace skiff::atomic_file {

// A sibling name nobody else uses: "<name>.<pid>.<counter>.part".
std::filesystem::path TemporarySibling(const std::filesystem::path& target);

// Creates the parent folder when missing, writes `bytes` to a temporary sibling and renames it
// over `target`. Throws std::runtime_error; the temporary file is removed on failure.
void Write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
void Write(const std::filesystem::path& target, std::string_view text);

}  // namespace skiff::atomic_file
