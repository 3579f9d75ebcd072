/*
 * The text overload of Write forwards to the byte one, which gathers the outcome of each stdio
 * step in one flag and renames only if all succeeded.
 */
#include "hotupdate/formats/AtomicFile.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace skiff::atomic_file {

std::filesystem::path TemporarySibling(const std::filesystem::path& target) {
  static std::atomic<unsigned long> counter{0};
  std::filesystem::path temp = target;
  // The pid separates processes and the atomic counter separates threads: in process 812 the first
  // two calls for "a.json" give "a.json.812.0.part" and "a.json.812.1.part". Staying in the
  // target's folder keeps the later rename within one directory.
  temp += "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".part";
  return temp;
}

void Write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  const std::filesystem::path temp = TemporarySibling(target);
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot create " + temp.string() + ": " + std::strerror(errno));
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  // fclose stands left of && so that the handle is released even after a failed write.
  ok = std::fclose(file) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    throw std::runtime_error("cannot write " + target.string());
  }
}

void Write(const std::filesystem::path& target, std::string_view text) {
  Write(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace skiff::atomic_file
