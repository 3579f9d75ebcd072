// Editor annotation files for the Lua side: one "<Class>.lua" per bound class ("---@meta",
// "---@class", "---@field", "---@param"), generated from the binding's own registry of a state
// made exactly as the host makes its states (every binder included).
#pragma once

#include <filesystem>
#include <vector>

namespace skiff::lua {

// Writes the files into `dir` (created when missing); returns the files written.
std::vector<std::filesystem::path> WriteLuaApi(const std::filesystem::path& dir);

// The Markdown reference of the same state: "<Class>.md" per class and "index.md".
std::vector<std::filesystem::path> WriteLuaApiDoc(const std::filesystem::path& dir);

}  // namespace skiff::lua
