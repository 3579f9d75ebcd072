// A small reader of the editor annotation files the binding registry writes, so the test can
// check them without a language server: "---@class", "---@field", "---@param", "---@return",
// "---@overload" and "function Class.member(...) end" lines, with type expressions in the
// annotation language (Lua type names, class names, T[], table<K,V>, fun(name: T): R, unions
// with "|"). Anything else in a file is reported, as is a type expression that does not parse or
// that names a type which is neither a Lua type nor an annotated class.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace skiff::test::surface {

struct Signature {
  std::vector<std::pair<std::string, std::string>> params;  // name, type text (self excluded)
  std::string result;                                       // "" for none
};

struct AnnotatedMember {
  enum class Kind { Field, Method, Static } kind = Kind::Field;
  std::string type;                   // fields: the value's type text
  std::vector<Signature> signatures;  // methods and statics: one per form
  std::string where;                  // file:line
};

struct AnnotatedClass {
  std::string name, file;
  std::vector<std::string> bases;
  std::map<std::string, AnnotatedMember> members;  // fields and methods
  std::map<std::string, AnnotatedMember> statics;  // functions of the class table (a method may share a name)
};

struct AnnotationSet {
  std::map<std::string, AnnotatedClass> classes;
  std::vector<std::string> problems;  // each names its file and line
};

// Reads every *.lua file in `folder`, then checks every type expression against the Lua type
// names and the classes read.
AnnotationSet ReadAnnotations(const std::filesystem::path& folder);

// The parsed form of one type expression; for tests of the reader itself.
struct TypeCheck {
  bool parsed = false;
  std::string error;
  std::vector<std::string> names;  // every type name the expression uses
};
TypeCheck ParseType(const std::string& text);
// A function's results, as ---@return lists them: one or more types separated by commas.
TypeCheck ParseResultTypes(const std::string& text);

}  // namespace skiff::test::surface
