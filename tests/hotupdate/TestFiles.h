// Small file helpers for the hotupdate and content-tool tests: a scratch folder removed at the
// end, whole-file reads and writes, a listing of a folder, package bytes, and running a system
// tool.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace skiff::testfiles {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "skiff-hotupdate-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Relative path (forward slashes) -> content of every file below `root`; empty when missing.
inline std::map<std::string, std::string> Listing(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path());
    return files;
}

// ---- package bytes, written by hand so tests can build packages our packer never would

// A 32-bit little-endian integer, as the package format stores them.
inline std::string Int32(std::int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
    return bytes;
}

inline std::string Record(std::int32_t id, std::int32_t startPos, std::int32_t size, std::int32_t pathLength,
                          const std::string& path) {
    return Int32(id) + Int32(startPos) + Int32(size) + Int32(pathLength) + path;
}

// A well-formed package of the given (path, content) entries, laid out as the format says.
inline std::string WellFormed(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::int32_t start = 4;
    for (const auto& [path, data] : entries) start += 16 + static_cast<std::int32_t>(path.size());
    std::string bytes = Int32(static_cast<std::int32_t>(entries.size()));
    std::string data;
    for (std::size_t id = 0; id < entries.size(); ++id) {
        const auto& [path, content] = entries[id];
        bytes += Record(static_cast<std::int32_t>(id), start + static_cast<std::int32_t>(data.size()),
                        static_cast<std::int32_t>(content.size()), static_cast<std::int32_t>(path.size()), path);
        data += content;
    }
    return bytes + data;
}

// Single-quoted for /bin/sh.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct CommandResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// Runs a shell command line (our own arguments only) and collects its output.
inline CommandResult RunShell(const std::string& commandLine) {
    CommandResult result;
    std::FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + commandLine);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace skiff::testfiles
