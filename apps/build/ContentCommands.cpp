// Argument parsing of the content commands; the work itself is in assets/build and ContentServer.
#include "apps/build/ContentCommands.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "apps/build/CommandHelp.h"
#include "apps/build/ContentServer.h"
#include "assets/build/ContentBuild.h"
#include "assets/build/ContentRelease.h"
#include "assets/build/SpriteAtlasRecord.h"
#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/signature/ReleaseSignature.h"

namespace skiff::build {

namespace {

// One positional argument and named options; `repeatable` options may come more than once.
struct Parsed {
  std::optional<std::string> positional;
  // Values stay in command-line order. Parse either adds a value to a list it creates or throws,
  // so a key in a returned Parsed has at least one value and One can take front().
  std::map<std::string, std::vector<std::string>> options;
  // Gives the first value, or nullopt when the option was not given. That is enough for options
  // that may come once; ReleaseCommand reads the whole list for --previous.
  std::optional<std::string> One(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second.front());
  }
};

// Walks the arguments once, pairing each option with the argument after it, so options and the
// positional may come in either order. Every option takes a value; a flag without one would need a
// new case here. The command must have an entry in the help table, since both the known names and
// the expected shape come from there.
Parsed Parse(const std::vector<std::string>& args, const std::string& command,
             const std::vector<std::string>& repeatable) {
  const std::vector<std::string> known = OptionNames(command);
  const std::string shape = HelpOf(command).synopsis;
  Parsed parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.starts_with("--")) {
      if (std::find(known.begin(), known.end(), arg) == known.end())
        throw CommandLineError("unexpected argument \"" + arg + "\"" + SuggestOption(arg, command) + "; expects " +
                               shape);
      // Checked before the index moves on: in {"DIR", "--channel"} the option is at 1 and 1 + 1
      // equals the size, so there is nothing to take.
      if (i + 1 == args.size()) throw CommandLineError(arg + " needs a value");
      // operator[] creates an empty list the first time an option is seen, so a list that already
      // has a value means a repetition.
      auto& values = parsed.options[arg];
      if (!values.empty() && std::find(repeatable.begin(), repeatable.end(), arg) == repeatable.end())
        throw CommandLineError(arg + " given twice");
      // The value is taken as it is, even if it begins with "--". The increment skips it, so the
      // loop does not read it again as an argument.
      values.push_back(args[++i]);
    } else if (!parsed.positional) {
      parsed.positional = arg;
    } else {
      throw CommandLineError("unexpected argument \"" + arg + "\"; expects " + shape);
    }
  }
  if (!parsed.positional) throw CommandLineError("expects " + shape);
  return parsed;
}

// The private key of --sign-key, checked before anything is laid out: a release is never left
// half signed because the key was the wrong file.
std::string ReadSigningKey(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("--sign-key: no such file: " + path);
  std::ifstream in(path, std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that exists but cannot be opened leaves the stream failed without end of file, and is
  // reported here instead of as a bad key.
  if (!in.good() && !in.eof()) throw std::runtime_error("--sign-key: cannot read " + path);
  try {
    // A trial signature whose result is dropped; the call is made for the SignatureError it
    // throws, which is passed on with the option and path added.
    ReleaseSignature::Sign(pem, "");
  } catch (const SignatureError& e) {
    throw std::runtime_error("--sign-key " + path + ": " + e.what());
  }
  return pem;
}

}  // namespace

void ContentCommand(const std::vector<std::string>& args, ToolStreams& streams) {
  const Parsed parsed = Parse(args, "content", {});
  content::ContentBuildOptions options;
  options.project = *parsed.positional;
  const auto out = parsed.One("--out");
  if (!out) throw CommandLineError("--out DIR is required; expects " + HelpOf("content").synopsis);
  options.out = *out;
  // Assigned only when given, so that otherwise the default in ContentBuildOptions stands.
  if (auto platform = parsed.One("--platform")) options.platform = *platform;
  options.version = parsed.One("--version");

  const auto report = content::BuildContent(options);
  for (const auto& warning : report.warnings) streams.err << "skiff-build content: warning: " << warning << '\n';
  streams.out << report.bundles << " bundles, " << report.records << " records in " << options.out.string() << '\n';
  if (report.atlases > 0)
    streams.out << "sprite atlases: " << report.atlases << ", recorded in the project's "
                << content::SpriteAtlasRecord::recordPath << '\n';
  // Comes after the build has returned and its summary is printed: duplicate keys turn the exit
  // code into 1 but do not hold back the report.
  if (!report.duplicateKeys.empty())
    throw std::runtime_error(std::to_string(report.duplicateKeys.size()) +
                             " record key(s) used by more than one file; only the first of each can be loaded");
}

void ReleaseCommand(const std::vector<std::string>& args, ToolStreams& streams) {
  const Parsed parsed = Parse(args, "release", {"--previous"});
  const auto root = parsed.One("--server-root");
  const auto channel = parsed.One("--channel");
  if (!root || !channel) throw CommandLineError("expects " + HelpOf("release").synopsis);
  // Read before ReleaseContent runs, so an unusable key stops the command with nothing laid out.
  std::optional<std::string> signingKey;
  if (auto keyPath = parsed.One("--sign-key")) signingKey = ReadSigningKey(*keyPath);
  content::ReleaseOptions options;
  options.dir = *parsed.positional;
  options.serverRoot = *root;
  options.channel = *channel;
  if (auto it = parsed.options.find("--previous"); it != parsed.options.end())
    for (const auto& dir : it->second) options.previous.emplace_back(dir);
  // Every folder a client downloads a package from gets its md5.txt.sig (each patch and the full
  // package), signed before the release is announced; the announcement {rev}/Version.txt gets
  // Version.txt.sig, written just before it.
  std::vector<std::filesystem::path> signatures;
  // Both callbacks capture the key and the signature list by reference; these locals outlive the
  // ReleaseContent call below that uses them. Without a key the callbacks stay unset and no
  // "signed" lines are printed.
  if (signingKey) {
    options.finishFolder = [&](const content::ReleasePlace& place) {
      ReleaseSignature::SignFolder(*signingKey, place.folder.string(), place);
      signatures.push_back(place.folder / ReleaseSignature::FolderSignatureName);
    };
    options.beforeAnnounce = [&](const content::ReleasePlace& place, const std::string& versionText) {
      const std::filesystem::path file = place.folder / ("Version.txt" + ReleaseSignature::AnnouncementSuffix);
      atomic_file::Write(file, ReleaseSignature::SignAnnouncement(*signingKey, versionText, place));
      signatures.push_back(file);
    };
  }
  const auto report = content::ReleaseContent(options);
  streams.out << "release " << report.version << " for " << report.platform << " in " << report.releaseFolder.string()
              << '\n';
  for (const auto& patch : report.patchFolders) streams.out << "patch " << patch.string() << '\n';
  for (const auto& file : signatures) streams.out << "signed " << file.string() << '\n';
}

void ServeCommand(const std::vector<std::string>& args, ToolStreams& streams) {
  const Parsed parsed = Parse(args, "serve", {});
  int port = 0;
  if (auto text = parsed.One("--port")) {
    std::size_t used = 0;
    try {
      // stoi stops at the first character that is not part of the number, so the count of
      // characters used is compared with the length: "80x" uses 2 of 3 and is refused. A number
      // too large for int throws, and the zero set in the handler then differs from its length.
      port = std::stoi(*text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text->size() || port < 0 || port > 65535) throw CommandLineError("--port expects 0 to 65535");
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(*parsed.positional, ec))
    throw std::runtime_error("no such folder: " + *parsed.positional);
  ContentServer server(*parsed.positional);
  const int bound = server.Bind(port);
  // Printed after Bind, because with port 0 the real number is known only then. std::endl flushes
  // the line before Listen blocks, so a program reading the output through a pipe can learn the
  // port.
  streams.out << "listening on http://127.0.0.1:" << bound << std::endl;
  server.Listen();
}

// Usage() inserts these lines into its own text; the seven leading spaces align them with the text
// after "usage: ".
std::string ContentUsage() {
  return "       skiff-build content PROJECT --out DIR [--platform P] [--version X.Y.Z.W]\n"
         "       skiff-build release DIR --server-root ROOT --channel NAME [--previous OLD_DIR ...] [--sign-key KEY]\n"
         "       skiff-build serve ROOT [--port N]\n";
}

}  // namespace skiff::build
