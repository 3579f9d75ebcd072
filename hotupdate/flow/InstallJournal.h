// The install journal: how a release lands in the local data folder whole or not at all.
//
// A release is first assembled in the staging folder's "Install" sub-folder (the unpacked
// package plus the records, manifest and version file). Writing the journal file
// "install.journal" beside it (a temporary sibling renamed into place) is the moment the install
// is decided. Completing it moves every assembled file to the same relative path below the local
// folder, the version file last, then removes the journal and the assembly folder. Each move is
// a rename, so a crash leaves every file either still assembled or already in place; running the
// completion again finishes the rest. Without a journal an assembly folder is an unpack that was
// cut short, and it is thrown away: the local folder was never touched. Before the journal is
// written the assembly is held against the package's own record table, so an unpack that failed
// part-way can never be installed as a whole release.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace skiff {

class InstallJournal {
 public:
  static inline const std::string kJournalFileName = "install.journal";
  static inline const std::string kAssemblyFolderName = "Install";

  // stagingFolder/Install
  static std::string AssemblyFolder(const std::string& stagingFolder);
  static std::string JournalPath(const std::string& stagingFolder);

  // Empties (creates) the assembly folder for a new install.
  static void BeginAssembly(const std::string& stagingFolder);
  // Checks the assembly against the record table of `packagePath` (the package it was unpacked
  // from: every entry present with its size), writes the journal naming `version`, then
  // completes it. Throws std::runtime_error when the assembly does not match, a file would land
  // outside the local folder, or the journal cannot be written (nothing has moved then).
  static void Commit(const std::string& stagingFolder, const std::string& localFolder, const std::string& version,
                     const std::string& packagePath);
  // At start: completes a journal left by an interrupted install, or throws away an assembly
  // without one. True when an install was completed.
  static bool Recover(const std::string& stagingFolder, const std::string& localFolder);

  // Called before each move with the file's relative path (tests stop a process there).
  static inline std::function<void(const std::string&)> beforeMove;

 private:
  // A file of the assembly (its path below it) and where it goes in the local folder.
  using MoveList = std::vector<std::pair<std::string, std::filesystem::path>>;
  static void Complete(const std::string& stagingFolder, const MoveList& moves);
};

}  // namespace skiff
