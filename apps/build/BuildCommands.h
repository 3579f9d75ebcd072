// The content tool's commands. Each command checks its arguments, does its work through the
// hotupdate formats and answers an exit code: 0 on success, 1 when the work failed (one line on
// the error stream saying why), 2 when the command line was wrong (one line saying what it expects).
//
//   skiff-build pack DIR OUT.upk        package of DIR; entries start with DIR's own name
//   skiff-build unpack IN.upk OUTDIR    restores a package below OUTDIR
//   skiff-build filelist DIR OUT.json   FileList.json of every file below DIR ("F" relative to DIR)
//   skiff-build md5 FILE [--out FILE]   prints the digest; --out also writes a valid md5.txt
//   skiff-build keygen OUT              Ed25519 release key pair: OUT (private, mode 0600), OUT.pub
//   skiff-build sign KEY PATH --channel NAME [--platform NAME] [--revision N] [--from BUILD]
//                                       DIR/md5.txt.sig over a package folder's documents, or
//                                       FILE.sig for a revision's release version file
//   skiff-build new DIR [--name NAME]   a new game project (see NewProject.h)
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace skiff::build {

struct ToolStreams {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // draw progress bars on `err`
};

// args excludes the program name.
int RunBuildTool(const std::vector<std::string>& args, ToolStreams streams);

std::string Usage();

// Creates `path` for a private key with mode 0600 from the start (never readable by others, not
// even for a moment) and refuses to replace an existing file: a key is not overwritten.
void WritePrivateKeyFile(const std::string& path, const std::string& pem);

}  // namespace skiff::build
