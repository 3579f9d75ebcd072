// Command table of the content tool. A command receives its own arguments; argument errors are
// thrown as UsageError (exit 2), failures of the work as any other exception (exit 1), each
// reported as one line "skiff-build CMD: reason". New commands join the table at the bottom.
#include "apps/build/BuildCommands.h"
#include "apps/build/ContentCommands.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "apps/build/ProgressBar.h"
#include "hotupdate/AtomicFile.h"
#include "hotupdate/UPKFolder.h"
#include "hotupdate/Md5.h"
#include "hotupdate/VersionInfo.h"

namespace skiff::build {

namespace fs = std::filesystem;

namespace {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Command = std::function<void(const std::vector<std::string>&, ToolStreams&)>;

void ExpectCount(const std::vector<std::string>& args, std::size_t count, const char* shape) {
    if (args.size() != count) throw UsageError(std::string("expects ") + shape);
}

void RequireFolder(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) throw std::runtime_error("no such folder: " + path);
}

void RequireFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw std::runtime_error("no such file: " + path);
}

// Runs a package operation with a bar on a terminal and nothing otherwise.
void WithProgress(ToolStreams& streams, const std::string& label, const std::function<void(ProgressDelegate)>& work) {
    if (!streams.errIsTerminal) {
        work(nullptr);
        return;
    }
    ProgressBar bar(streams.err, label);
    try {
        work([&bar](std::int64_t total, std::int64_t done) { bar.Update(total, done); });
    } catch (...) {
        bar.Finish(false);
        throw;
    }
    bar.Finish(true);
}

void Pack(const std::vector<std::string>& args, ToolStreams& streams) {
    ExpectCount(args, 2, "DIR OUT.upk");
    RequireFolder(args[0]);
    WithProgress(streams, "pack " + args[1],
                 [&](ProgressDelegate progress) { UPKFolder::PackFolder(args[0], args[1], std::move(progress)); });
}

void Unpack(const std::vector<std::string>& args, ToolStreams& streams) {
    ExpectCount(args, 2, "IN.upk OUTDIR");
    RequireFile(args[0]);
    WithProgress(streams, "unpack " + args[0],
                 [&](ProgressDelegate progress) { UPKFolder::UnPackFolder(args[0], args[1], std::move(progress)); });
}

void FileList(const std::vector<std::string>& args, ToolStreams& streams) {
    ExpectCount(args, 2, "DIR OUT.json");
    RequireFolder(args[0]);
    std::vector<std::string> duplicates;
    const FileRecordTable table = BuildFileList(args[0], &duplicates);
    for (const auto& f : duplicates) streams.err << "Have the same file[" << f << "] in asset, please check it!\n";
    atomic_file::Write(args[1], SerializeFileList(table.records()));
}

void Digest(const std::vector<std::string>& args, ToolStreams& streams) {
    std::optional<std::string> file;
    std::optional<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out") {
            if (i + 1 == args.size()) throw UsageError("--out needs a file name");
            if (out) throw UsageError("--out given twice");
            out = args[++i];
        } else if (!file && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            throw UsageError("unexpected argument \"" + args[i] + "\"");
        }
    }
    if (!file) throw UsageError("expects FILE [--out FILE]");
    RequireFile(*file);
    const std::string digest = Md5::OfFile(*file);
    if (out) WriteMd5File(*out, digest);
    streams.out << digest << '\n';
}

const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = {
        {"pack", Pack},
        {"unpack", Unpack},
        {"filelist", FileList},
        {"md5", Digest},
        {"content", ContentCommand},
        {"release", ReleaseCommand},
        {"serve", ServeCommand},
    };
    return commands;
}

}  // namespace

std::string Usage() {
    return "usage: skiff-build pack DIR OUT.upk\n"
           "       skiff-build unpack IN.upk OUTDIR\n"
           "       skiff-build filelist DIR OUT.json\n"
           "       skiff-build md5 FILE [--out FILE]\n" +
           ContentUsage();
}

int RunBuildTool(const std::vector<std::string>& args, ToolStreams streams) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? streams.err : streams.out) << Usage();
        return args.empty() ? 2 : 0;
    }
    const auto command = Commands().find(args[0]);
    if (command == Commands().end()) {
        streams.err << "skiff-build: unknown command \"" << args[0] << "\"\n" << Usage();
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        command->second(rest, streams);
        return 0;
    } catch (const UsageError& e) {
        streams.err << "skiff-build " << args[0] << ": " << e.what() << '\n';
        return 2;
    } catch (const CommandLineError& e) {
        streams.err << "skiff-build " << args[0] << ": " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        streams.err << "skiff-build " << args[0] << ": " << e.what() << '\n';
        return 1;
    }
}

}  // namespace skiff::build
