// The one checked join of a folder and a name read from content (a package record, a file list,
// an asset record's bundle name, a manifest, a collection rule, a request path). Content comes
// from build inputs, servers and packages we do not control, so a name is never trusted to stay
// in its folder: it is refused when it is empty, holds a NUL byte, is rooted ("/", "\\" or a
// drive name in front) or has a ".." segment ("\\" counts as a separator here too, since content
// made on Windows may carry it), and when a symbolic link already on disk below the folder leads
// out of it (or nowhere). The lexical rules alone are NameProblem, for places that have no folder
// on disk (a URL base) or want their own message.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skiff::content_path {

// A name that would leave its folder; the text names the name, the folder and the reason.
class ContentPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why `name` cannot be joined below any folder ("a rooted path", "a \"..\" segment", ...), or ""
// when the name itself is fine.
std::string NameProblem(std::string_view name);

// folder / name, once the name passes NameProblem and no existing link below `folder` on the way
// to it leaves `folder`. Throws ContentPathError. The folder itself may be (or lie below) a link.
std::filesystem::path Join(const std::filesystem::path& folder, std::string_view name);

}  // namespace skiff::content_path
