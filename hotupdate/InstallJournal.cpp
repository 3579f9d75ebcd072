/*
 * Installs a set of files so that an interruption can be finished later. The files are gathered in
 * an assembly folder below the staging folder after BeginAssembly has emptied it, and Commit then
 * writes a journal and moves them into the local folder. The journal is the dividing line: Recover
 * discards an assembly without one and completes the moves of an assembly that has one. Commit and
 * Recover share Complete, which can be run again after stopping at any move.
 */
#include "hotupdate/InstallJournal.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "hotupdate/AtomicFile.h"

namespace skiff {

namespace fs = std::filesystem;

namespace {

// A rename where it can be one; across file systems a copy to a sibling renamed into place.
void MoveReplacing(const fs::path& from, const fs::path& to) {
    // The target's folders must exist first, or the rename would fail for a file in a new
    // sub-folder.
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return;
    const fs::path temp = atomic_file::TemporarySibling(to);
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing);
    fs::rename(temp, to);
    // The source goes last: if the work stops before this, the file is still in the assembly and
    // is simply moved again.
    fs::remove(from);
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
                            const std::string& version) {
    // Only the journal's existence decides; its text says what was being installed.
    atomic_file::Write(JournalPath(stagingFolder), nlohmann::json{{"Version", version}}.dump());
    Complete(stagingFolder, localFolder);
}

bool InstallJournal::Recover(const std::string& stagingFolder, const std::string& localFolder) {
    std::error_code ec;
    if (fs::exists(JournalPath(stagingFolder), ec)) {
        Complete(stagingFolder, localFolder);
        return true;
    }
    fs::remove_all(AssemblyFolder(stagingFolder), ec);
    return false;
}

// A repeated run lists only what is still in the assembly, since moved files have left it. A
// missing assembly folder gives an empty list, and just the journal is removed.
void InstallJournal::Complete(const std::string& stagingFolder, const std::string& localFolder) {
    const fs::path assembly = AssemblyFolder(stagingFolder);
    std::vector<std::string> files;
    std::error_code ec;
    if (fs::is_directory(assembly, ec)) {
        for (const auto& entry : fs::recursive_directory_iterator(assembly)) {
            if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(assembly).generic_string());
        }
    }
    // The version file says which release is installed: it moves after everything it describes.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        // Only the top-level file counts: "a.txt", "Version.txt", "z.txt" become "a.txt", "z.txt",
        // "Version.txt", while "sub/Version.txt" sorts like the others.
        const bool aLast = a == "Version.txt";
        const bool bLast = b == "Version.txt";
        return aLast != bLast ? bLast : a < b;
    });
    for (const auto& relative : files) {
        if (beforeMove) beforeMove(relative);
        MoveReplacing(assembly / relative, fs::path(localFolder) / relative);
    }
    // Removed only after the last move; an exception before this keeps the journal, so Recover can
    // finish the job. Should the assembly folder outlive it, the next Recover or BeginAssembly
    // clears it.
    fs::remove(JournalPath(stagingFolder));
    fs::remove_all(assembly, ec);
}

}  // namespace skiff
