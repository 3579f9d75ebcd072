// Command table of the content tool. A command receives its own arguments; argument errors are
// thrown as UsageError (exit 2), failures of the work as any other exception (exit 1), each
// reported as one line "skiff-build CMD: reason". New commands join the table at the bottom.
#include "apps/build/BuildCommands.h"
#include "apps/build/CommandHelp.h"
#include "apps/build/ContentCommands.h"
#include "apps/build/NewProject.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "apps/build/ProgressBar.h"
#include "assets/build/WorkFolder.h"
#include "engine/ClosestName.h"
#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/formats/ContentPath.h"
#include "hotupdate/formats/Md5.h"
#include "hotupdate/formats/UPKFolder.h"
#include "hotupdate/formats/VersionInfo.h"
#include "hotupdate/signature/ReleaseSignature.h"
#include "startup/definitions/Version.h"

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

// Moves everything below `from` to the same place below `to`, replacing files there.
void MoveInto(const fs::path& from, const fs::path& to) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(from))
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(from));
  for (const auto& relative : files) {
    const fs::path target = content_path::Join(to, relative.generic_string());
    fs::create_directories(target.parent_path());
    fs::rename(from / relative, target);
  }
}

// The package goes to a folder beside OUTDIR first, as the client unpacks into its staging
// folder: an error part-way (a full disk, a name the file system refuses) leaves OUTDIR as it
// was. A new OUTDIR is that folder renamed; an existing one receives its files by rename.
void Unpack(const std::vector<std::string>& args, ToolStreams& streams) {
  ExpectCount(args, 2, "IN.upk OUTDIR");
  RequireFile(args[0]);
  fs::path target = fs::absolute(args[1]).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();
  std::error_code ec;
  if (fs::exists(target, ec) && !fs::is_directory(target, ec))
    throw std::runtime_error("the output " + args[1] + " exists and is not a folder");
  const content::WorkFolder work = content::WorkFolder::Beside(target, "unpack");
  WithProgress(streams, "unpack " + args[0], [&](ProgressDelegate progress) {
    UPKFolder::UnPackFolder(args[0], work.path().string() + "/", std::move(progress));
  });
  if (!fs::exists(target, ec)) {
    fs::rename(work.path(), target);
    return;
  }
  MoveInto(work.path(), target);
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
      throw UsageError("unexpected argument \"" + args[i] + "\"" + SuggestOption(args[i], "md5"));
    }
  }
  if (!file) throw UsageError("expects FILE [--out FILE]");
  RequireFile(*file);
  const std::string digest = Md5::OfFile(*file);
  if (out) WriteMd5File(*out, digest);
  streams.out << digest << '\n';
}

}  // namespace

void WritePrivateKeyFile(const std::string& path, const std::string& pem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  std::size_t written = 0;
  while (written < pem.size()) {
    const ssize_t n = ::write(fd, pem.data() + written, pem.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool ok = written == pem.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    throw std::runtime_error("cannot write " + path);
  }
}

std::string ReadTextFile(const std::string& path) {
  RequireFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// keygen OUT: OUT holds the private key (0600), OUT.pub the public key, which is also printed
// for the build settings' "ReleasePublicKey".
namespace {

void KeyGen(const std::vector<std::string>& args, ToolStreams& streams) {
  ExpectCount(args, 1, "OUT");
  const std::string publicPath = args[0] + ".pub";
  std::error_code ec;
  if (fs::exists(publicPath, ec)) throw std::runtime_error("will not replace " + publicPath);
  const ReleaseKeyPair pair = ReleaseSignature::GenerateKeyPair();
  WritePrivateKeyFile(args[0], pair.privatePem);
  atomic_file::Write(publicPath, pair.publicPem);
  streams.out << pair.publicPem;
}

// sign KEY PATH --channel NAME [--platform NAME] [--revision N] [--from BUILD]: a signature
// bound to where PATH lives on the server. PATH is a package folder (DIR/md5.txt.sig over its
// release documents; --from BUILD for a patch, none for the full package) or a revision's
// release version file (PATH.sig beside it). The version is read from the folder's Version.txt
// or from the file itself; the revision defaults to the version's; the manifest is the file
// named after the platform folder (default "Windows").
void Sign(const std::vector<std::string>& args, ToolStreams& streams) {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options{{"--platform", "Windows"}};
  std::set<std::string> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const auto known = OptionNames("sign"); std::find(known.begin(), known.end(), arg) != known.end()) {
      if (i + 1 == args.size()) throw UsageError(arg + " needs a value");
      if (!given.insert(arg).second) throw UsageError(arg + " given twice");
      options[arg] = args[++i];
    } else if (arg.starts_with("--")) {
      throw UsageError("unexpected argument \"" + arg + "\"" + SuggestOption(arg, "sign"));
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || !given.contains("--channel")) {
    throw UsageError("expects KEY PATH --channel NAME [--platform NAME] [--revision N] [--from BUILD]");
  }
  auto number = [&](const std::string& option) {
    const std::string& text = options[option];
    std::size_t used = 0;
    int value = -1;
    try {
      value = std::stoi(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size() || value < 0) throw UsageError(option + " expects a non-negative number");
    return value;
  };
  std::optional<int> fromBuild;
  if (given.contains("--from")) fromBuild = number("--from");
  std::optional<int> revision;
  if (given.contains("--revision")) revision = number("--revision");
  const fs::path path = positional[1];
  std::error_code ec;
  const bool folder = fs::is_directory(path, ec);
  if (!folder && fromBuild) throw UsageError("--from signs a patch folder, not a release version file");
  const std::string privatePem = ReadTextFile(positional[0]);
  ReleaseSignature::Sign(privatePem, "");  // a wrong key is named before the release is read
  if (!folder) RequireFile(path.string());
  const fs::path versionFile = folder ? path / "Version.txt" : path;
  if (!fs::is_regular_file(versionFile, ec)) throw std::runtime_error("missing " + versionFile.string());
  const std::string versionText = ReadTextFile(versionFile.string());
  ReleaseIdentity identity{options["--channel"], options["--platform"], 0, std::nullopt, ""};
  try {
    identity.version = ParseVersionInfo(versionText).Version;
    const Version version = Version::Parse(identity.version);
    identity.revision = revision.value_or(std::max(version.Revision(), 0));
  } catch (const std::exception& e) {
    throw std::runtime_error(versionFile.string() + ": " + e.what());
  }
  identity.fromBuild = fromBuild;
  fs::path written;
  if (folder) {
    ReleaseSignature::SignFolder(privatePem, path.string(), identity);
    written = path / ReleaseSignature::FolderSignatureName;
  } else {
    written = path.string() + ReleaseSignature::AnnouncementSuffix;
    atomic_file::Write(written, ReleaseSignature::SignAnnouncement(privatePem, versionText, identity));
  }
  streams.out << written.string() << '\n';
}

// help [COMMAND]: the commands, or one command's options and examples.
void Help(const std::vector<std::string>& args, ToolStreams& streams) {
  if (args.empty()) {
    streams.out << Usage();
    return;
  }
  if (args.size() != 1) throw UsageError("expects [COMMAND]");
  const auto names = CommandNames();
  if (std::find(names.begin(), names.end(), args[0]) == names.end())
    throw UsageError("unknown command \"" + args[0] + "\"" + engine::DidYouMean(args[0], names));
  streams.out << HelpText(HelpOf(args[0]));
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
      {"keygen", KeyGen},
      {"sign", Sign},
      {"new", NewProjectCommand},
      {"help", Help},
  };
  return commands;
}

}  // namespace

std::string Usage() {
  return "usage: skiff-build pack DIR OUT.upk\n"
         "       skiff-build unpack IN.upk OUTDIR\n"
         "       skiff-build filelist DIR OUT.json\n"
         "       skiff-build md5 FILE [--out FILE]\n"
         "       skiff-build keygen OUT\n"
         "       skiff-build sign KEY PATH --channel NAME [--platform NAME] [--revision N] [--from BUILD]\n" +
         ContentUsage() + NewProjectUsage() +
         "       skiff-build help COMMAND          what COMMAND does, its options and an example\n";
}

int RunBuildTool(const std::vector<std::string>& args, ToolStreams streams) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? streams.err : streams.out) << Usage();
    return args.empty() ? 2 : 0;
  }
  const auto command = Commands().find(args[0]);
  if (command == Commands().end()) {
    streams.err << "skiff-build: unknown command \"" << args[0] << "\"" << engine::DidYouMean(args[0], CommandNames())
                << "\n"
                << Usage();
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
