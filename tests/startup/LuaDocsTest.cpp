// The examples of docs/lua.md, run as a reader would run them: every ```lua block of the page, in
// order, in one state with the client's bindings, the engine stepped on the test clock between
// blocks. A block whose first line is "-- file: NAME.lua" is a module, written to the script
// folder before the game root starts (which loads StartUp); the others are chunks run in turn. A block fails by raising
// an error (its asserts) or by having anything logged as an error or exception.
#include <cstdlib>
#include <optional>
#include <sstream>

#include "engine/SceneObject.h"
#include "startup/DontDestory.h"
#include "startup/GameRoot.h"
#include "tests/startup/StartupFixture.h"
#include "tests/support/Support.h"

namespace skiff::test {
namespace {

struct Block {
  int line = 0;  // of the opening fence
  std::string text;
};

std::vector<Block> LuaBlocks(const std::string& markdown) {
  std::vector<Block> blocks;
  std::istringstream in(markdown);
  std::optional<Block> open;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!open && line == "```lua") {
      open = Block{number, ""};
    } else if (open && line == "```") {
      blocks.push_back(*open);
      open.reset();
    } else if (open) {
      open->text += line + "\n";
    }
  }
  if (open) ADD_FAILURE() << "the block opened on line " << open->line << " is never closed";
  return blocks;
}

class LuaDocs : public StartupFixture {};

TEST_F(LuaDocs, EveryExampleRuns) {
  const char* source = std::getenv("SKIFF_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest (SKIFF_SOURCE_DIR)";
  const std::string page = ReadFile(std::filesystem::path(source) / "docs/lua.md");
  const std::vector<Block> blocks = LuaBlocks(page);
  ASSERT_GE(blocks.size(), 8u);

  TempDir scripts("skiff-lua-docs");
  LuaLoader::SetScriptFolder(scripts.path());
  const std::string fileMark = "-- file: ";
  std::vector<Block> chunks;
  for (const auto& block : blocks) {
    if (block.text.starts_with(fileMark)) {
      const std::string name = block.text.substr(fileMark.size(), block.text.find('\n') - fileMark.size());
      scripts.Write(name, block.text);
    } else {
      chunks.push_back(block);
    }
  }
  ASSERT_FALSE(chunks.empty());
  // The client's start: the game root starts the Lua host, which runs StartUp.Main.
  engine::SceneObject* root = engine::SceneObject::Create("GameRoot");
  root->AddComponent<DontDestory>();
  root->AddComponent<GameRoot>();
  Frames(30);
  // With no packaged content its records and bundles are missing, which it reports; that is
  // the fixture's, not the page's.
  log.Clear();
  for (const auto& chunk : chunks) {
    SCOPED_TRACE("docs/lua.md:" + std::to_string(chunk.line));
    try {
      LuaManager::LuaState()->DoString(chunk.text, "docs/lua.md:" + std::to_string(chunk.line));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << chunk.text;
    }
    Frames(30);
    for (const auto& line : log.LinesOf({engine::LogLevel::Error, engine::LogLevel::Exception}))
      ADD_FAILURE() << line << "\n" << chunk.text;
    log.Clear();
  }
  LuaLoader::ResetForTests();
}

}  // namespace
}  // namespace skiff::test
