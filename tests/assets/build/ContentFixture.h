// A copy of the sample project to change per test, and the content build run on it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "assets/build/ContentBuild.h"
#include "tests/support/Support.h"

namespace skiff::test {

inline std::filesystem::path SampleProject() {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "tests/fixtures/sample-project";
}

// Every file below a folder: relative path -> bytes.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), root).generic_string()] = skiff::test::ReadFile(entry.path());
  return files;
}

class SampleCopy {
 public:
  SampleCopy() { std::filesystem::copy(SampleProject(), project(), std::filesystem::copy_options::recursive); }
  std::filesystem::path project() const { return dir_.path() / "project"; }
  std::filesystem::path root() const { return dir_.path(); }
  void Write(const std::string& relative, const std::string& content) const {
    skiff::test::WriteFile(project() / relative, content);
  }
  content::ContentBuildReport Build(const std::filesystem::path& out,
                                    std::optional<std::string> version = std::nullopt) const {
    content::ContentBuildOptions options;
    options.project = project();
    options.out = out;
    options.version = std::move(version);
    return content::BuildContent(options);
  }

 private:
  skiff::test::TempDir dir_;
};

}  // namespace skiff::test
