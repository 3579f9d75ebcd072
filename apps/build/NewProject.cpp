/*
 * Turns the arguments of the new command into a finished project folder. NewProjectCommand settles
 * the folder and the game name, checks the name and derives the id before it changes anything on
 * disk. CopyTemplate then fills a staging folder, WriteKeys adds to it, and a rename puts the
 * result in place, so the target is touched only when the whole project exists. Wrong arguments
 * end in CommandLineError, and the checks on folders and files in std::runtime_error.
 */
#include "apps/build/NewProject.h"
#include "apps/build/CommandHelp.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "apps/build/ContentCommands.h"
#include "engine/DataFolder.h"
#include "hotupdate/formats/AtomicFile.h"
#include "hotupdate/signature/ReleaseSignature.h"

namespace skiff::build {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemplateName = "new-project";

// The name goes into JSON, Lua and CMake text as it is, so it keeps to characters none of them
// treats specially.
void CheckGameName(const std::string& name) {
  if (name.empty()) throw CommandLineError("--name expects a non-empty name");
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                       c == '-' || c == '_' || c == '.';
    if (!plain)
      throw CommandLineError("the game name \"" + name +
                             "\" may hold only letters, digits, spaces, '-', '_' and '.' (give one with --name)");
  }
}

// "My Game 2" -> "my-game-2": the executable's and the CMake project's name.
std::string GameId(const std::string& name) {
  std::string id;
  for (const char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      id += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (!id.empty() && id.back() != '-') {
      // A run of other characters becomes one dash, with none at the start: "A - B" gives "a-b".
      id += '-';
    }
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  // A name CheckGameName accepts can still fail here: "..." leaves an empty id, and "2048" one
  // that starts with a digit.
  if (id.empty() || !(id.front() >= 'a' && id.front() <= 'z'))
    throw CommandLineError("the game name \"" + name + "\" must start with a letter");
  return id;
}

// The search goes on behind the inserted text, so a replacement that holds the pattern is not
// expanded again. The pattern must not be empty, or it would match at every step and the loop
// would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  // Closing before the check also catches text that fails only when the buffer is flushed.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Escapes line feeds, quotes and backslashes, which lets multi-line PEM text fit in one JSON
// string. Other control characters pass as they are, so callers must not hand any in.
std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\n') {
      quoted += "\\n";
    } else {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string RandomText(std::size_t length, std::string_view alphabet) {
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(device)];
  return text;
}

// The game's own keys: a release key pair and the build settings that name its public half.
void WriteKeys(const fs::path& project) {
  const ReleaseKeyPair pair = ReleaseSignature::GenerateKeyPair();
  fs::create_directories(project / "keys");
  WritePrivateKeyFile((project / "keys/release.key").string(), pair.privatePem);
  WriteFile(project / "keys/release.key.pub", pair.publicPem);
  const std::string settings =
      "{\n"
      "  \"AssetSecretKey\": " +
      JsonString(RandomText(16, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")) +
      ",\n"
      "  \"LuaScrambleKey\": " +
      JsonString(RandomText(16, "0123456789abcdef")) +
      ",\n"
      "  \"ReleasePublicKey\": " +
      JsonString(pair.publicPem) +
      ",\n"
      "  \"AllowUnsignedReleases\": false\n"
      "}\n";
  WriteFile(project / "config/build-settings.json", settings);
}

void CopyTemplate(const fs::path& from, const fs::path& to, const std::string& name, const std::string& id) {
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    // Folders are not copied themselves: WriteFile makes the parents of each file, so an empty
    // template folder does not reach the project.
    if (!entry.is_regular_file()) continue;
    fs::path relative = entry.path().lexically_relative(from);
    if (relative.extension() == ".in") relative.replace_extension();
    if (relative.filename() == "gitignore") relative.replace_filename(".gitignore");
    // The name cannot bring in a new marker for the second pass, because CheckGameName refuses
    // '@'.
    const std::string text = ReplaceAll(ReplaceAll(ReadFile(entry.path()), "@GAME_NAME@", name), "@GAME_ID@", id);
    WriteFile(to / relative, text);
  }
}

}  // namespace

void NewProjectCommand(const std::vector<std::string>& args, ToolStreams& streams) {
  std::optional<std::string> folder;
  std::optional<std::string> name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--name") {
      if (i + 1 == args.size()) throw CommandLineError("--name expects a value");
      name = args[++i];
    } else if (args[i].starts_with("--") || folder) {
      throw CommandLineError("unexpected argument \"" + args[i] + "\"" + SuggestOption(args[i], "new") +
                             "; expects DIR [--name NAME]");
    } else {
      folder = args[i];
    }
  }
  if (!folder) throw CommandLineError("expects DIR [--name NAME]");
  const fs::path target = fs::absolute(*folder).lexically_normal();
  // A trailing slash leaves an empty last part: "games/demo/" becomes "games/demo" here, so the
  // default name and the staging name have something to use.
  const fs::path project = target.filename().empty() ? target.parent_path() : target;
  if (!name) name = project.filename().string();
  CheckGameName(*name);
  const std::string id = GameId(*name);

  std::error_code ec;
  if (fs::exists(project, ec) && !(fs::is_directory(project, ec) && fs::is_empty(project, ec)))
    throw std::runtime_error("will not write into " + project.string() + ": it exists and is not an empty folder");
  const fs::path templates = engine::DataFolder("templates") / kTemplateName;
  if (!fs::is_directory(templates, ec))
    throw std::runtime_error("the project template " + templates.string() + " is missing (is Skiff installed whole?)");

  // For "games/demo" this is "games/.demo.new". It shares the parent folder with the target
  // because a rename does not cross file systems; what an interrupted run left there is removed
  // first.
  const fs::path staging = project.parent_path() / ("." + project.filename().string() + ".new");
  fs::remove_all(staging, ec);
  try {
    fs::create_directories(staging);
    CopyTemplate(templates, staging, *name, id);
    WriteKeys(staging);
    // A folder goes only if it is still empty; files that appeared in it since the check stay, and
    // the rename then fails.
    fs::remove(project, ec);  // the empty folder it replaces, if any
    fs::rename(staging, project);
  } catch (...) {
    // The error_code overload keeps a failed cleanup from replacing the exception that is
    // rethrown.
    fs::remove_all(staging, ec);
    throw;
  }
  streams.out << "created the game \"" << *name << "\" in " << project.string() << " (see its README.md)\n";
}

std::string NewProjectUsage() { return "       skiff-build new DIR [--name NAME]\n"; }

}  // namespace skiff::build
