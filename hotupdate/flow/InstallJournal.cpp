#include "hotupdate/flow/InstallJournal.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/formats/ContentPath.h"
#include "hotupdate/formats/UPKFolder.h"

namespace skiff {

namespace fs = std::filesystem;

namespace {

// A rename where it can be one; across file systems a copy to a sibling renamed into place.
void MoveReplacing(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return;
  const fs::path temp = atomic_file::TemporarySibling(to);
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing);
  fs::rename(temp, to);
  fs::remove(from);
}

// The assembled files (relative paths, the version file last) with their places in the local
// folder, each checked to stay inside it.
std::vector<std::pair<std::string, fs::path>> Moves(const fs::path& assembly, const std::string& localFolder) {
  std::vector<std::string> files;
  std::error_code ec;
  if (fs::is_directory(assembly, ec)) {
    for (const auto& entry : fs::recursive_directory_iterator(assembly)) {
      if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(assembly).generic_string());
    }
  }
  // The version file says which release is installed: it moves after everything it describes.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const bool aLast = a == "Version.txt";
    const bool bLast = b == "Version.txt";
    return aLast != bLast ? bLast : a < b;
  });
  std::vector<std::pair<std::string, fs::path>> moves;
  for (auto& relative : files) {
    fs::path target = content_path::Join(localFolder, relative);
    moves.emplace_back(std::move(relative), std::move(target));
  }
  return moves;
}

// Every entry of the package is in the assembly with the size the package gives it.
void CheckAgainstPackage(const fs::path& assembly, const std::string& packagePath) {
  std::vector<UPKFolder::OneFileInfor> records;
  try {
    records = UPKFolder::ReadRecords(packagePath);
  } catch (const UPKError& e) {
    throw std::runtime_error("the staged install cannot be checked against its package: " + std::string(e.what()));
  }
  for (const auto& record : records) {
    const fs::path file = content_path::Join(assembly, record.path);
    std::error_code ec;
    const bool present = fs::is_regular_file(fs::symlink_status(file, ec));
    const auto size = present ? fs::file_size(file, ec) : 0;
    if (!present || ec)
      throw std::runtime_error("the staged install lacks " + record.path + " of the package " + packagePath);
    if (size != static_cast<std::uintmax_t>(record.size))
      throw std::runtime_error("the staged " + record.path + " has " + std::to_string(size) +
                               " bytes where the package " + packagePath + " gives " + std::to_string(record.size));
  }
}

}  // namespace

std::string InstallJournal::AssemblyFolder(const std::string& stagingFolder) {
  return (fs::path(stagingFolder) / kAssemblyFolderName).string();
}

std::string InstallJournal::JournalPath(const std::string& stagingFolder) {
  return (fs::path(stagingFolder) / kJournalFileName).string();
}

void InstallJournal::BeginAssembly(const std::string& stagingFolder) {
  const fs::path assembly = AssemblyFolder(stagingFolder);
  fs::remove_all(assembly);
  fs::create_directories(assembly);
}

void InstallJournal::Commit(const std::string& stagingFolder, const std::string& localFolder,
                            const std::string& version, const std::string& packagePath) {
  const fs::path assembly = AssemblyFolder(stagingFolder);
  CheckAgainstPackage(assembly, packagePath);
  const auto moves = Moves(assembly, localFolder);  // refuses a move out of the local folder before anything moves
  // Only the journal's existence decides; its text says what was being installed.
  atomic_file::Write(JournalPath(stagingFolder), nlohmann::json{{"Version", version}}.dump());
  Complete(stagingFolder, moves);
}

bool InstallJournal::Recover(const std::string& stagingFolder, const std::string& localFolder) {
  std::error_code ec;
  if (fs::exists(JournalPath(stagingFolder), ec)) {
    Complete(stagingFolder, Moves(AssemblyFolder(stagingFolder), localFolder));
    return true;
  }
  fs::remove_all(AssemblyFolder(stagingFolder), ec);
  return false;
}

void InstallJournal::Complete(const std::string& stagingFolder, const InstallJournal::MoveList& moves) {
  const fs::path assembly = AssemblyFolder(stagingFolder);
  for (const auto& [relative, target] : moves) {
    if (beforeMove) beforeMove(relative);
    MoveReplacing(assembly / relative, target);
  }
  fs::remove(JournalPath(stagingFolder));
  std::error_code ec;
  fs::remove_all(assembly, ec);
}

}  // namespace skiff
