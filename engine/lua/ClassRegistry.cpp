// The record of bound classes, and the editor annotation files made from it.
#include "engine/lua/ClassRegistry.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/lua/Invoke.h"

namespace skiff::engine::lua {

// Keeps one record per class name, then renders the records as text for two readers: Lua
// annotation stubs for an editor and Markdown pages for people. Class() creates or reopens a
// record for callers to fill in. Annotation() and Markdown() turn a single record into a string,
// and WriteAnnotations() and WriteMarkdown() loop over the records, skip containers and pass each
// string to WriteWhole(). Both renderers share the helpers for type names, parameter lists and
// overload forms, so a change there shows in both outputs.
MemberRecord* ClassRecord::Find(const std::string& member, MemberKind kind) {
  for (auto& m : members)
    if (m.name == member && m.kind == kind) return &m;
  return nullptr;
}

// Returns the first match in the order members were added, whatever its kind; use the overload
// taking a kind when one name may stand for several.
const MemberRecord* ClassRecord::Find(const std::string& member) const {
  for (const auto& m : members)
    if (m.name == member) return &m;
  return nullptr;
}

// Creates the record on first use and returns the same one afterwards. The reference stays valid
// while other classes are added, because std::map never moves its nodes.
ClassRecord& ClassRegistry::Class(const std::string& name) {
  auto& r = classes_[name];
  r.name = name;
  return r;
}

// Unlike Class(), a lookup here never adds a record; an unknown name gives null.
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
  // The inserted text holds no '?', so searching again from the same position moves on and the
  // loop ends: "table<string,A?>" becomes "table<string,A|nil>".
  for (size_t at = t.find('?'); at != std::string::npos; at = t.find('?', at)) t.replace(at, 1, "|nil");
  return t;
}

bool IsValue(MemberKind kind) {
  return kind == MemberKind::Field || kind == MemberKind::Property || kind == MemberKind::StaticField ||
         kind == MemberKind::StaticProperty || kind == MemberKind::Constant;
}

// The type name is a callback run when the text is made. An unset one would throw if called, hence
// "any".
std::string ValueType(const MemberRecord& m) { return TypeText(m.typeName ? m.typeName() : "any"); }

// The forms Lua can call under one name: the candidates of an overload set, or the one function.
std::vector<const Callable*> Forms(const MemberRecord& m) {
  // Callers must cope with an empty result: a member without a function has no forms. The pointers
  // returned are borrowed.
  if (m.function == nullptr) return {};
  if (auto* set = dynamic_cast<const OverloadSet*>(m.function))
    return {set->candidates().begin(), set->candidates().end()};
  return {m.function};
}

// The parameter names a binding gave (self excluded), or p1, p2... where it gave none.
std::string ParameterName(const Callable& f, size_t index) {
  // The list may be shorter than the parameters or hold empty names, and both cases fall back to
  // the position: index 0 gives "p1".
  const auto& names = f.parameterNames;
  if (index < names.size() && !names[index].empty()) return names[index];
  return 'p' + std::to_string(index + 1);
}

// The types come separately from the callable so that callers can drop the receiver first; index i
// then lines up with parameterNames, which leaves self out. Types {"integer", "..."} without given
// names yield "p1: integer, ...".
std::string ParamList(const Callable& f, const std::vector<std::string>& types, bool withTypes) {
  std::string out;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) out += ", ";
    std::string name = types[i] == "..." ? "..." : ParameterName(f, i);
    out += name;
    if (withTypes && name != "...") out += ": " + TypeText(types[i]);
  }
  return out;
}

// "fun(a: A, b: B): R" for one form; `self` first for methods.
std::string FunctionType(const Callable& f, const std::string& self) {
  auto types = f.ParameterTypes();
  // The receiver's type is dropped here and put back below under the name self. With self "A" and
  // types {"A", "integer"} the result is "fun(self: A, p1: integer)". An empty self marks a static
  // function, whose list stays whole.
  if (!self.empty() && !types.empty()) types.erase(types.begin());
  std::string params = ParamList(f, types, true);
  if (!self.empty()) params = "self: " + self + (params.empty() ? "" : ", " + params);
  std::string result = f.ResultType();
  return "fun(" + params + ")" + (result.empty() ? "" : ": " + TypeText(result));
}

}  // namespace

// Goes over the members twice, because the field lines must follow the class line directly, while
// static functions need the table declared first. Metamethods are left out.
std::string ClassRegistry::Annotation(const ClassRecord& r) const {
  std::string out = "---@meta\n\n---@class " + r.name;
  for (size_t i = 0; i < r.bases.size(); ++i) out += (i ? ", " : " : ") + r.bases[i];
  out += "\n";
  for (const auto& m : r.members) {
    if (IsValue(m.kind)) {
      out += "---@field " + m.name + " " + ValueType(m) + "\n";
    } else if (m.kind == MemberKind::Method) {
      std::string forms;
      // Overloads become a union of function types joined by "|"; a method with no forms is still
      // listed, as plain "function".
      for (const Callable* f : Forms(m)) forms += (forms.empty() ? "" : "|") + FunctionType(*f, r.name);
      out += "---@field " + m.name + " " + (forms.empty() ? "function" : forms) + "\n";
    }
  }
  out += r.name + " = {}\n";
  for (const auto& m : r.members) {
    if (m.kind != MemberKind::StaticMethod) continue;
    auto forms = Forms(m);
    // Guards the front() call below; a static function with no forms is omitted.
    if (forms.empty()) continue;
    // The first form supplies the parameter lines and the signature; the others follow as overload
    // lines.
    const Callable& first = *forms.front();
    auto types = first.ParameterTypes();
    out += "\n";
    for (size_t i = 0; i < types.size(); ++i) {
      if (types[i] == "...") out += "---@param ... any\n";
      else out += "---@param " + ParameterName(first, i) + " " + TypeText(types[i]) + "\n";
    }
    std::string result = first.ResultType();
    if (!result.empty()) out += "---@return " + TypeText(result) + "\n";
    for (size_t i = 1; i < forms.size(); ++i) out += "---@overload " + FunctionType(*forms[i], "") + "\n";
    out += "function " + r.name + "." + m.name + "(" + ParamList(first, types, false) + ") end\n";
  }
  return out;
}

namespace {

// A class's file name: the characters a file system or a Markdown link would trip on become '_'.
std::string FileStem(const std::string& className) {
  // Page links and file names both go through here, so they must keep agreeing. "List<A>" becomes
  // "List_A_".
  std::string file = className;
  for (char& c : file)
    if (c == '<' || c == '>' || c == ',' || c == '/' || c == '\\' || c == ':' || c == '?') c = '_';
  return file;
}

// Written under a temporary name and renamed: no half-written file is left under the real name.
std::filesystem::path WriteWhole(const std::filesystem::path& path, const std::string& text) {
  auto temp = path;
  // The temporary file sits beside its target, so the rename stays within one directory.
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  // The stream was closed at the end of the block above, since some platforms refuse to rename an
  // open file. An existing target is replaced.
  std::filesystem::rename(temp, path);
  return path;
}

// "|" inside a table cell would end the cell.
std::string Cell(std::string text) {
  // Resumes two characters on, past the inserted backslash and the bar; one character on would
  // find the same bar forever. In "A|nil" the bar at 1 moves to 2 and the search continues at 3.
  for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) text.replace(at, 1, "\\|");
  return text;
}

const char* KindText(MemberKind kind, bool readOnly) {
  switch (kind) {
    case MemberKind::Field:
    case MemberKind::Property:
      return readOnly ? "read-only" : "read/write";
    case MemberKind::StaticField:
    case MemberKind::StaticProperty:
      return readOnly ? "static, read-only" : "static, read/write";
    case MemberKind::Constant:
      return "constant";
    default:
      return "";
  }
}

}  // namespace

std::string ClassRegistry::Markdown(const ClassRecord& r) const {
  std::string out = "# " + r.name + "\n\n[Index](index.md)\n";
  if (!r.bases.empty()) {
    out += "\nBased on:";
    for (size_t i = 0; i < r.bases.size(); ++i) {
      const ClassRecord* base = Find(r.bases[i]);
      const std::string name = "`" + r.bases[i] + "`";
      // Only recorded classes that are not containers get a page, so other bases appear as plain
      // text instead of a dead link.
      const bool documented = base != nullptr && !base->container;
      out += (i ? ", " : " ") + (documented ? "[" + name + "](" + FileStem(r.bases[i]) + ".md)" : name);
    }
    out += "\n";
  }
  // Members come in the order they were bound; collecting them in four strings groups them by
  // section, and empty sections are dropped at the end.
  std::string values, methods, statics, metamethods;
  for (const auto& m : r.members) {
    if (IsValue(m.kind)) {
      values += "| `" + m.name + "` | `" + Cell(ValueType(m)) + "` | " + KindText(m.kind, m.readOnly) + " |\n";
      continue;
    }
    switch (m.kind) {
      case MemberKind::Method:
        for (const Callable* f : Forms(m)) {
          auto types = f->ParameterTypes();
          if (!types.empty()) types.erase(types.begin());  // self
          const std::string result = f->ResultType();
          methods += "- `obj:" + m.name + "(" + ParamList(*f, types, true) + ")" +
                     (result.empty() ? "" : ": " + TypeText(result)) + "`\n";
        }
        break;
      case MemberKind::StaticMethod:
        for (const Callable* f : Forms(m)) {
          const std::string result = f->ResultType();
          // No type is erased here, as a static function has no receiver.
          statics += "- `" + r.name + "." + m.name + "(" + ParamList(*f, f->ParameterTypes(), true) + ")" +
                     (result.empty() ? "" : ": " + TypeText(result)) + "`\n";
        }
        break;
      case MemberKind::Metamethod:
        metamethods += (metamethods.empty() ? "`" : ", `") + m.name + "`";
        break;
      default:
        break;
    }
  }
  if (!values.empty()) out += "\n## Fields\n\n| Name | Type | Access |\n|---|---|---|\n" + values;
  if (!methods.empty()) out += "\n## Methods\n\n" + methods;
  if (!statics.empty()) out += "\n## Static functions\n\n" + statics;
  if (!metamethods.empty()) out += "\n## Operators\n\n" + metamethods + "\n";
  return out;
}

std::vector<std::filesystem::path> ClassRegistry::WriteMarkdown(const std::filesystem::path& directory) const {
  std::filesystem::create_directories(directory);
  std::vector<std::filesystem::path> written;
  std::string index =
      "# Lua API reference\n\n"
      "Every class bound into the game's Lua state, generated from the binding's registry by\n"
      "`skiff-client --lua-api-doc DIR`. How members cross into Lua (tasks, out parameters, type\n"
      "names) is in [the binding's conventions](../lua-conventions.md).\n\n";
  // The map is sorted by name, so the index order doesn't depend on the order of binding.
  for (const auto& [name, record] : classes_) {
    if (record.container) continue;  // named by its element types where it is used
    const std::string stem = FileStem(name);
    index += "- [" + name + "](" + stem + ".md)\n";
    written.push_back(WriteWhole(directory / (stem + ".md"), Markdown(record)));
  }
  // Written last, so an exception while writing a page leaves no new index linking to missing
  // pages.
  written.push_back(WriteWhole(directory / "index.md", index));
  return written;
}

// Files already in the directory for classes no longer recorded are not removed. A failed write
// throws, and the files finished before it remain.
std::vector<std::filesystem::path> ClassRegistry::WriteAnnotations(const std::filesystem::path& directory) const {
  std::filesystem::create_directories(directory);
  std::vector<std::filesystem::path> written;
  for (const auto& [name, record] : classes_) {
    if (record.container) continue;  // named by its element types where it is used
    written.push_back(WriteWhole(directory / (FileStem(name) + ".lua"), Annotation(record)));
  }
  return written;
}

}  // namespace skiff::engine::lua
