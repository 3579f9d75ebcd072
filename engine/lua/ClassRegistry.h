// The record of everything bound into one state: classes, their bases and members with the Lua
// types of parameters and results. It serves error messages, tests that check coverage, and the
// editor annotation files (WriteAnnotations) that give game teams completion and type checks, and
// the Markdown reference (WriteMarkdown) made from the same record.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace skiff::engine::lua {

struct Callable;

enum class MemberKind { Method, StaticMethod, Field, Property, StaticField, StaticProperty, Constant, Metamethod };

struct MemberRecord {
  std::string name;
  MemberKind kind = MemberKind::Method;
  bool readOnly = false;
  Callable* function = nullptr;           // methods: what Lua calls (overloads included)
  std::function<std::string()> typeName;  // fields, properties, constants: the value's Lua type
};

struct ClassRecord {
  std::string name;
  std::vector<std::string> bases;
  std::vector<MemberRecord> members;
  // A host container (list, queue, dictionary): Lua names its type after its elements ("T[]",
  // "table<K,V>"), so it gets no annotation file of its own.
  bool container = false;
  MemberRecord* Find(const std::string& member, MemberKind kind);
  const MemberRecord* Find(const std::string& member) const;
};

class ClassRegistry {
 public:
  ClassRecord& Class(const std::string& name);
  const ClassRecord* Find(const std::string& name) const;
  std::vector<std::string> ClassNames() const;
  const std::map<std::string, ClassRecord>& classes() const { return classes_; }

  // One "<Class>.lua" file per class in `directory` (created when missing): "---@meta", then
  // "---@class", "---@field" and "---@param" lines. Returns the files written.
  std::vector<std::filesystem::path> WriteAnnotations(const std::filesystem::path& directory) const;
  // The text of one class's file.
  std::string Annotation(const ClassRecord& record) const;

  // The reference for people: one "<Class>.md" per class (bases, fields, methods, static
  // functions, with parameter names and Lua types) and "index.md" linking them, in `directory`
  // (created when missing). Returns the files written.
  std::vector<std::filesystem::path> WriteMarkdown(const std::filesystem::path& directory) const;
  std::string Markdown(const ClassRecord& record) const;

 private:
  std::map<std::string, ClassRecord> classes_;
};

}  // namespace skiff::engine::lua
