// The record of bound classes, and the editor annotation files made from it.
#include "engine/lua/ClassRegistry.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/lua/Invoke.h"

namespace skiff::engine::lua {

MemberRecord* ClassRecord::Find(const std::string& member, MemberKind kind) {
  for (auto& m : members)
    if (m.name == member && m.kind == kind) return &m;
  return nullptr;
}

const MemberRecord* ClassRecord::Find(const std::string& member) const {
  for (const auto& m : members)
    if (m.name == member) return &m;
  return nullptr;
}

ClassRecord& ClassRegistry::Class(const std::string& name) {
  auto& r = classes_[name];
  r.name = name;
  return r;
}

const ClassRecord* ClassRegistry::Find(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : &it->second;
}

std::vector<std::string> ClassRegistry::ClassNames() const {
  std::vector<std::string> names;
  for (const auto& [name, r] : classes_) names.push_back(name);
  return names;
}

namespace {

// Annotation type names: our "T?" is the language server's "T|nil"; "..." is a rest parameter.
std::string TypeText(std::string t) {
  if (t.empty()) return "any";
  if (t.size() > 1 && t.back() == '?') t = t.substr(0, t.size() - 1) + "|nil";
  return t;
}

const Callable* FirstCandidate(const MemberRecord& m) {
  if (auto* set = dynamic_cast<const OverloadSet*>(m.function)) return set->candidates().front();
  return m.function;
}

std::vector<std::string> Parameters(const MemberRecord& m) {
  if (m.function == nullptr) return {};
  return FirstCandidate(m)->ParameterTypes();
}

// The parameter names a binding gave (self excluded), or p1, p2... where it gave none.
std::string ParameterName(const MemberRecord& m, size_t index) {
  if (m.function != nullptr) {
    const auto& names = FirstCandidate(m)->parameterNames;
    if (index < names.size() && !names[index].empty()) return names[index];
  }
  return 'p' + std::to_string(index + 1);
}

std::string ParamList(const MemberRecord& m, const std::vector<std::string>& types, bool withTypes) {
  std::string out;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) out += ", ";
    std::string name = types[i] == "..." ? "..." : ParameterName(m, i);
    out += name;
    if (withTypes && name != "...") out += ": " + TypeText(types[i]);
  }
  return out;
}

}  // namespace

std::string ClassRegistry::Annotation(const ClassRecord& r) const {
  std::string out = "---@meta\n\n---@class " + r.name;
  for (size_t i = 0; i < r.bases.size(); ++i) out += (i ? ", " : " : ") + r.bases[i];
  out += "\n";
  for (const auto& m : r.members) {
    switch (m.kind) {
      case MemberKind::Field:
      case MemberKind::Property:
      case MemberKind::StaticField:
      case MemberKind::StaticProperty:
      case MemberKind::Constant:
        out += "---@field " + m.name + " " + TypeText(m.typeName ? m.typeName() : "any") + "\n";
        break;
      case MemberKind::Method: {
        auto types = Parameters(m);
        if (!types.empty()) types.erase(types.begin());  // self
        std::string result = m.function ? m.function->ResultType() : "";
        out += "---@field " + m.name + " fun(self: " + r.name + (types.empty() ? "" : ", ") + ParamList(m, types, true) +
               ")" + (result.empty() ? "" : ": " + TypeText(result)) + "\n";
        break;
      }
      default: break;
    }
  }
  out += r.name + " = {}\n";
  for (const auto& m : r.members) {
    if (m.kind != MemberKind::StaticMethod) continue;
    auto types = Parameters(m);
    out += "\n";
    for (size_t i = 0; i < types.size(); ++i) {
      if (types[i] == "...") out += "---@param ... any\n";
      else out += "---@param " + ParameterName(m, i) + " " + TypeText(types[i]) + "\n";
    }
    std::string result = m.function ? m.function->ResultType() : "";
    if (!result.empty()) out += "---@return " + TypeText(result) + "\n";
    out += "function " + r.name + "." + m.name + "(" + ParamList(m, types, false) + ") end\n";
  }
  return out;
}

std::vector<std::filesystem::path> ClassRegistry::WriteAnnotations(const std::filesystem::path& directory) const {
  std::filesystem::create_directories(directory);
  std::vector<std::filesystem::path> written;
  for (const auto& [name, record] : classes_) {
    std::string file = name;
    for (char& c : file)
      if (c == '<' || c == '>' || c == ',' || c == '/' || c == '\\' || c == ':' || c == '?') c = '_';
    auto path = directory / (file + ".lua");
    auto temp = path;
    temp += ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << Annotation(record);
      if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);  // no half-written file is left under the real name
    written.push_back(path);
  }
  return written;
}

}  // namespace skiff::engine::lua
