/*
 * Answers what the tool's commands are called, which options they take and what their help pages
 * say, all from one constant table. HelpOf is the lookup: OptionNames rests on it, and
 * SuggestOption on OptionNames, so a command without an entry makes all three throw. The parsers
 * of sign, content, release and serve take their accepted options from OptionNames, so an edit to
 * the table changes what those commands accept as well as what is printed.
 */
#include "apps/build/CommandHelp.h"

#include <stdexcept>

#include "engine/ClosestName.h"

namespace skiff::build {

const std::vector<CommandHelp>& CommandHelps() {
  // Built on the first call and kept until the program ends, which lets HelpOf return references
  // into it. CommandNames keeps the order of the entries. An option's name must start with the
  // option itself and then a space before its value, because OptionNames cuts there.
  static const std::vector<CommandHelp> helps = {
      {"content",
       "PROJECT --out DIR [--platform P] [--version X.Y.Z.W]",
       {"Builds a game project's content into a packaged data folder: Lua checked and packed,",
        "assets collected into bundles by the collection configuration, sprites into atlases.",
        "The folder is what `skiff-client --game` runs and `release` publishes."},
       {{"--out DIR", "the packaged data folder to write (replaced as a whole when the build succeeds)"},
        {"--platform P", "Windows (default), Android, iOS or WebGL: the platform folder to fill"},
        {"--version X.Y.Z.W", "the content's version (default: the project's GameConfig.json)"}},
       {"skiff-build content . --out build/content",
        "skiff-build content . --out build/content-2 --platform Android --version 1.0.1.1"}},
      {"release",
       "DIR --server-root ROOT --channel NAME [--previous OLD_DIR ...] [--sign-key KEY]",
       {"Lays a packaged data folder out in a content server's folder: the full package, a patch",
        "from each previous build, and the version announcement, written last."},
       {{"--server-root ROOT", "the folder the content server serves"},
        {"--channel NAME", "the release channel the clients ask for"},
        {"--previous OLD_DIR", "a build already shipped: a patch from it is made (may repeat)"},
        {"--sign-key KEY", "the release private key: every package folder and the announcement are signed"}},
       {"skiff-build release build/content-2 --server-root build/server --channel main --previous build/content "
        "--sign-key keys/release.key"}},
      {"serve",
       "ROOT [--port N]",
       {"Serves a folder over HTTP on 127.0.0.1 until stopped; prints the address it listens on."},
       {{"--port N", "the port (default 0: any free port)"}},
       {"skiff-build serve build/server --port 8080"}},
      {"new",
       "DIR [--name NAME]",
       {"Writes a new game project into DIR (absent or empty): content folders, Lua, a window, its",
        "own release keys, a client with one C++ component, and a README of its commands."},
       {{"--name NAME", "the game's name (default: DIR's name): letters, digits, spaces, - _ ."}},
       {"skiff-build new space-trader --name \"Space Trader\""}},
      {"keygen",
       "OUT",
       {"Makes a release key pair: OUT (private, mode 0600) and OUT.pub, also printed, for the build",
        "settings' \"ReleasePublicKey\". An existing file is never replaced."},
       {},
       {"skiff-build keygen keys/release.key"}},
      {"sign",
       "KEY PATH --channel NAME [--platform NAME] [--revision N] [--from BUILD]",
       {"Signs a package folder (DIR/md5.txt.sig) or a revision's version file (FILE.sig) for the",
        "place it has on the server."},
       {{"--channel NAME", "the release channel"},
        {"--platform NAME", "the platform folder (default Windows)"},
        {"--revision N", "the revision (default: the version's own)"},
        {"--from BUILD", "the build a patch folder patches (none for the full package)"}},
       {"skiff-build sign keys/release.key build/server/main/1/Windows/1.0.1.1 --channel main --from 0"}},
      {"pack",
       "DIR OUT.upk",
       {"Packs every file below DIR into one package; its entries start with DIR's own name."},
       {},
       {"skiff-build pack build/content/Windows/Lua lua.upk"}},
      {"unpack",
       "IN.upk OUTDIR",
       {"Restores a package below OUTDIR; a failure part-way leaves OUTDIR as it was."},
       {},
       {"skiff-build unpack lua.upk restored"}},
      {"filelist",
       "DIR OUT.json",
       {"Writes the file list (name, size, digest) of every file below DIR."},
       {},
       {"skiff-build filelist build/content/Windows FileList.json"}},
      {"md5",
       "FILE [--out FILE]",
       {"Prints the MD5 digest of FILE."},
       {{"--out FILE", "also write it as an md5.txt file"}},
       {"skiff-build md5 lua.upk --out md5.txt"}},
      {"help",
       "[COMMAND]",
       {"Prints the commands, or what COMMAND does, its options and an example."},
       {},
       {"skiff-build help content"}},
  };
  return helps;
}

// A linear search with an exact, case-sensitive match. Help checks the name against CommandNames
// before it calls this, so the exception is met when code passes a name that has no entry, not
// when a user mistypes one.
const CommandHelp& HelpOf(const std::string& command) {
  for (const auto& help : CommandHelps())
    if (help.name == command) return help;
  throw std::out_of_range("no help for the command " + command);
}

// Help accepts just these names and RunBuildTool draws its suggestions from them, while dispatch
// goes through the Commands() map. A new command therefore needs an entry in both places.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const auto& help : CommandHelps()) names.push_back(help.name);
  return names;
}

std::vector<std::string> OptionNames(const std::string& command) {
  std::vector<std::string> names;
  // Keeps the text before the first space: in "--out DIR" the space is at 5, so "--out" remains.
  // Without a space, find gives npos and substr keeps the whole name.
  for (const auto& option : HelpOf(command).options) names.push_back(option.name.substr(0, option.name.find(' ')));
  return names;
}

// Callers append the result straight after the quoted argument. A command missing from the table
// throws std::out_of_range here, which RunBuildTool reports with exit code 1 instead of the 2 of a
// usage error.
std::string SuggestOption(const std::string& typed, const std::string& command) {
  return engine::DidYouMean(typed, OptionNames(command));
}

std::string HelpText(const CommandHelp& help) {
  std::string out = "usage: skiff-build " + help.name + " " + help.synopsis + "\n\n";
  for (const auto& line : help.lines) out += line + "\n";
  // Commands such as keygen and pack have no options, and their page goes from the description
  // straight to the example.
  if (!help.options.empty()) {
    out += "\noptions:\n";
    for (const auto& option : help.options) out += "  " + option.name + "\n      " + option.text + "\n";
  }
  // The heading follows the count: content has two examples and gets the plural, serve has one and
  // gets the singular.
  out += help.examples.size() == 1 ? "\nexample:\n" : "\nexamples:\n";
  for (const auto& example : help.examples) out += "  " + example + "\n";
  return out;
}

}  // namespace skiff::build
