// How a Lua script ships: checked as source text (the host loads text chunks only, so bytecode
// is refused here before it could ever reach a device), gzip-compressed and then scrambled with
// the build settings' key into the bytes of a ".bytes" text asset. The run-time path undoes it in
// the opposite order (descramble, gunzip) in ResourcesMgr::LoadLua.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skiff::content {

// nullopt when the text compiles as a Lua text chunk; otherwise Lua's message, which starts with
// "<chunkName>:<line>:".
std::optional<std::string> CheckLuaSyntax(std::string_view source, const std::string& chunkName);

// gzip (no time stamp, no file name) then the scrambling XOR.
std::vector<std::uint8_t> PackLuaScript(std::string_view source);
// The inverse, for tools and tests.
std::string UnpackLuaScript(std::vector<std::uint8_t> packed);

}  // namespace skiff::content
