// What `skiff-build help COMMAND` prints, and the option names each command's parser accepts.
//
// One table serves both: a command's parser takes its known options from here, so help cannot
// list an option the command refuses, and a mistyped option or command is answered with the
// closest name of the table ("did you mean --out?").
#pragma once

#include <string>
#include <vector>

namespace skiff::build {

struct OptionText {
  std::string name;  // "--out DIR"
  std::string text;
};

struct CommandHelp {
  std::string name;
  std::string synopsis;  // the arguments after the command's name
  std::vector<std::string> lines;
  std::vector<OptionText> options;
  std::vector<std::string> examples;  // whole command lines
};

const std::vector<CommandHelp>& CommandHelps();
// The entry of `command`; throws std::out_of_range for a command not in the table.
const CommandHelp& HelpOf(const std::string& command);
std::vector<std::string> CommandNames();
// The option names of `command` ("--out", "--platform"...).
std::vector<std::string> OptionNames(const std::string& command);
// " (did you mean --out?)" when `typed` is close to an option of `command`, else "".
std::string SuggestOption(const std::string& typed, const std::string& command);
std::string HelpText(const CommandHelp& help);

}  // namespace skiff::build
