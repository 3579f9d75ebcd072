// Annotation files read line by line; type expressions by recursive descent:
//   type    := alt ('|' alt)*
//   alt     := primary ('[]')*
//   primary := 'fun(' [param (',' param)*] ')' [':' type] | 'table<' type ',' type '>'
//            | '(' type ')' | name ('.' name)*
//   param   := '...' | name ':' type
#include "tests/lua/surface/AnnotationReader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace skiff::test::surface {

namespace {

// Turns annotation files into an AnnotationSet and reports whatever does not fit as problems
// instead of stopping. ReadAnnotations hands each file to ReadFile, which recognises lines by
// their prefix, attaches them to the class opened last, and gathers param, return and overload
// lines until the function line that uses them. Type texts are only collected on the way and are
// checked after the last file, because a type may name a class read later. TypeParser signals
// errors by throwing std::string, which its callers catch and turn into messages.
struct TypeParser {
  explicit TypeParser(const std::string& text) : s(text) {}

  // A reference, so the text passed in must outlive the parser.
  const std::string& s;
  size_t at = 0;
  // In the order parsing finishes them, so "table<string,integer[]>" gives string, integer, table.
  std::vector<std::string> names;
  // The parameters and result of the outermost fun(...) forms met at the top level.
  std::vector<Signature> topFunctions;
  // Counts the enclosing fun(...) forms. Plain parentheses do not raise it, so a function wrapped
  // in them still counts as outermost.
  int depth = 0;

  void Space() {
    while (at < s.size() && s[at] == ' ') ++at;
  }
  // Leading spaces are skipped even when the token does not match; otherwise a failed call leaves
  // the position alone, so alternatives can be tried in turn.
  bool Eat(const std::string& token) {
    Space();
    if (s.compare(at, token.size(), token) != 0) return false;
    at += token.size();
    return true;
  }
  void Expect(const std::string& token) {
    if (!Eat(token)) throw std::string("expected '" + token + "' at column " + std::to_string(at + 1));
  }
  std::string Identifier() {
    Space();
    size_t start = at;
    while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_')) ++at;
    if (start == at) throw std::string("expected a name at column " + std::to_string(at + 1));
    return s.substr(start, at - start);
  }
  // Returns the source text rather than a rebuilt form, including any spaces skipped while looking
  // for a further "[]" or "|".
  std::string Type() {
    Space();
    size_t start = at;
    Alt();
    while (Eat("|")) Alt();
    return s.substr(start, at - start);
  }
  void Alt() {
    Primary();
    while (Eat("[]")) {
    }
  }
  void Primary() {
    Space();
    // The token includes the parenthesis, so a name such as "function" is not mistaken for this
    // form and falls through to Identifier.
    if (Eat("fun(")) {
      Signature sig;
      ++depth;
      if (!Eat(")")) {
        do {
          Space();
          if (Eat("...")) {
            sig.params.emplace_back("...", "any");
            // In a do-while, continue jumps to the condition, so a comma after "..." is still
            // consumed.
            continue;
          }
          std::string name = Identifier();
          // Parameters must be named: in "fun(integer)" the word is taken as the name and the
          // missing colon throws.
          Expect(":");
          std::string type = Type();
          sig.params.emplace_back(name, type);
        } while (Eat(","));
        Expect(")");
      }
      size_t save = at;
      // Type also takes any "|" that follows, so "fun(): A|nil" returns a union, while "fun()|nil"
      // is itself a union of a function and nil.
      if (Eat(":")) sig.result = Type();
      else at = save;
      // Lowered only after the result is parsed, so functions among the parameters or in the
      // result are nested and stay out of topFunctions.
      --depth;
      if (depth == 0) topFunctions.push_back(std::move(sig));
      return;
    }
    if (Eat("table<")) {
      Type();
      Expect(",");
      Type();
      Expect(">");
      names.push_back("table");
      return;
    }
    if (Eat("(")) {
      Type();
      Expect(")");
      return;
    }
    std::string name = Identifier();
    // Dotted parts are joined into one entry, so a nested class is looked up by its full name.
    while (at < s.size() && s[at] == '.') {
      ++at;
      name += "." + Identifier();
    }
    names.push_back(name);
  }
};

const std::set<std::string>& LuaTypeNames() {
  static const std::set<std::string> names{"nil",   "boolean",  "number",   "integer", "string",
                                           "table", "function", "userdata", "thread",  "any"};
  return names;
}

// Files are opened in binary mode, so a CRLF line still ends in '\r' here and has to lose it
// before lines are compared.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? "" : s.substr(start);
}

// "name rest" -> {name, rest}
std::pair<std::string, std::string> Head(const std::string& text) {
  // Splits at the first space only, since the type text after the name may contain spaces of its
  // own.
  size_t space = text.find(' ');
  if (space == std::string::npos) return {text, ""};
  return {text.substr(0, space), Trim(text.substr(space + 1))};
}

// Collects what precedes a function line. It must be cleared once that line is handled, or its
// parameters would be counted for the next function.
struct PendingFunction {
  std::vector<std::pair<std::string, std::string>> params;
  std::string result;
  std::vector<std::string> overloads;
  void Clear() { *this = PendingFunction{}; }
};

void ReadFile(const std::filesystem::path& path, AnnotationSet& set,
              std::vector<std::pair<std::string, std::string>>& typesToCheck) {
  std::ifstream in(path, std::ios::binary);
  const std::string file = path.filename().string();
  // Points into set.classes; std::map keeps its elements in place, so the pointer stays valid as
  // more classes are added.
  AnnotatedClass* current = nullptr;
  PendingFunction pending;
  std::string line;
  int number = 0;
  auto problem = [&](const std::string& where, const std::string& what) {
    set.problems.push_back(where + ": " + what);
  };
  while (std::getline(in, line)) {
    ++number;
    const std::string where = file + ":" + std::to_string(number);
    line = Trim(line);
    if (line.empty() || line == "---@meta") continue;
    // A hit is reported, but the line is still processed below, so its member is recorded too.
    for (const char* cxx : {"::", "skiff"})
      if (line.find(cxx) != std::string::npos) problem(where, std::string("a C++ name (\"") + cxx + "\") in: " + line);
    if (line.rfind("---@class ", 0) == 0) {
      std::string rest = line.substr(10);
      size_t colon = rest.find(" : ");
      AnnotatedClass cls;
      cls.name = Trim(rest.substr(0, colon));
      cls.file = file;
      if (colon != std::string::npos) {
        std::string bases = rest.substr(colon + 3);
        size_t start = 0;
        // An empty piece, as after a trailing comma, is kept as a base and later reported because
        // an empty type does not parse.
        while (start <= bases.size()) {
          size_t comma = bases.find(',', start);
          cls.bases.push_back(
              Trim(bases.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        for (const auto& b : cls.bases) typesToCheck.emplace_back(where, b);
      }
      // Checked before operator[] creates the entry. A repeated class is reported and then
      // replaces the earlier one.
      if (set.classes.count(cls.name)) problem(where, "class " + cls.name + " is annotated twice");
      current = &set.classes[cls.name];
      *current = std::move(cls);
      continue;
    }
    // The branches below dereference current, so nothing but a class line may pass before one is
    // open.
    if (current == nullptr) {
      problem(where, "a line before ---@class: " + line);
      continue;
    }
    if (line.rfind("---@field ", 0) == 0) {
      auto [name, type] = Head(line.substr(10));
      AnnotatedMember member;
      member.where = where;
      member.type = type;
      TypeParser parser{type};
      try {
        parser.Type();
        // Type stops at the first character it cannot use without failing, so leftovers must be
        // caught here: "List<integer>" stops at column 5.
        if (parser.at != type.size()) throw std::string("unexpected text at column " + std::to_string(parser.at + 1));
        // A method is a type whose outermost functions all take self first. The empty check
        // matters because all_of is true for no functions, which would turn plain fields into
        // methods.
        bool method = !parser.topFunctions.empty() &&
                      std::all_of(parser.topFunctions.begin(), parser.topFunctions.end(), [](const Signature& s) {
                        return !s.params.empty() && s.params.front().first == "self";
                      });
        if (method) {
          member.kind = AnnotatedMember::Kind::Method;
          for (auto sig : parser.topFunctions) {
            if (sig.params.front().second != current->name)
              problem(where, "self of " + name + " is " + sig.params.front().second + ", not " + current->name);
            // Signature keeps its parameters without self, so it is dropped once its type has been
            // compared with the class.
            sig.params.erase(sig.params.begin());
            member.signatures.push_back(std::move(sig));
          }
        }
      } catch (const std::string& error) {
        problem(where, "the type of field " + name + " does not parse (" + error + "): " + type);
      }
      typesToCheck.emplace_back(where, type);
      if (current->members.count(name)) problem(where, "member " + name + " is annotated twice");
      current->members[name] = std::move(member);
      continue;
    }
    if (line.rfind("---@param ", 0) == 0) {
      auto [name, type] = Head(line.substr(10));
      pending.params.emplace_back(name, type);
      typesToCheck.emplace_back(where, type);
      continue;
    }
    if (line.rfind("---@return ", 0) == 0) {
      pending.result = Trim(line.substr(11));
      // Several results (a ref parameter's comes after the function's own) are listed with
      // commas; each is a type of its own.
      int nesting = 0;
      size_t start = 0;
      // Runs one past the end and treats that position as a comma, which flushes the last type.
      // For "boolean, string" the cuts fall at 7 and 15; commas inside brackets do not split.
      for (size_t i = 0; i <= pending.result.size(); ++i) {
        const char c = i < pending.result.size() ? pending.result[i] : ',';
        if (c == '(' || c == '<') ++nesting;
        if (c == ')' || c == '>') --nesting;
        if (c != ',' || nesting != 0) continue;
        typesToCheck.emplace_back(where, Trim(pending.result.substr(start, i - start)));
        start = i + 1;
      }
      continue;
    }
    if (line.rfind("---@overload ", 0) == 0) {
      pending.overloads.push_back(Trim(line.substr(13)));
      typesToCheck.emplace_back(where, pending.overloads.back());
      continue;
    }
    if (line == current->name + " = {}") continue;
    const std::string prefix = "function " + current->name + ".";
    // The 5 is the length of ") end". Requiring more than prefix plus 5 leaves at least one
    // character between them.
    if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + 5 &&
        line.compare(line.size() - 5, 5, ") end") == 0) {
      // For "function A.Foo(x, y) end" in class A this leaves "Foo(x, y", so the name ends at the
      // parenthesis and the rest is the list.
      std::string rest = line.substr(prefix.size(), line.size() - 5 - prefix.size());
      size_t open = rest.find('(');
      if (open == std::string::npos) {
        problem(where, "no parameter list: " + line);
        pending.Clear();
        continue;
      }
      std::string name = rest.substr(0, open);
      std::vector<std::string> listed;
      std::string list = rest.substr(open + 1);
      size_t start = 0;
      // An empty list is skipped, or a function without parameters would appear to have one with
      // an empty name.
      while (!list.empty() && start <= list.size()) {
        size_t comma = list.find(',', start);
        listed.push_back(Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      std::vector<std::string> documented;
      for (const auto& p : pending.params) documented.push_back(p.first);
      // Compares names and their order, so swapped ---@param lines are reported too.
      if (listed != documented) problem(where, "the parameters of " + name + " differ from its ---@param lines");
      AnnotatedMember member;
      member.kind = AnnotatedMember::Kind::Static;
      member.where = where;
      member.signatures.push_back(Signature{pending.params, pending.result});
      for (const auto& overload : pending.overloads) {
        TypeParser parser{overload};
        try {
          parser.Type();
          // An overload must hold a single outermost function and nothing after it; a plain type
          // name or a union of two functions is refused.
          if (parser.topFunctions.size() != 1 || parser.at != overload.size())
            throw std::string("not one fun(...) form");
          member.signatures.push_back(parser.topFunctions.front());
        } catch (const std::string& error) {
          problem(where, "an overload of " + name + " does not parse (" + error + "): " + overload);
        }
      }
      if (current->statics.count(name)) problem(where, "function " + name + " is annotated twice");
      current->statics[name] = std::move(member);
      pending.Clear();
      continue;
    }
    problem(where, "an unrecognised line: " + line);
  }
}

}  // namespace

// Parse errors are returned in the result, not thrown. After a failure, names holds just what was
// read before the error.
TypeCheck ParseType(const std::string& text) {
  TypeCheck check;
  TypeParser parser{text};
  try {
    parser.Type();
    if (parser.at != text.size()) throw std::string("unexpected text at column " + std::to_string(parser.at + 1));
    check.parsed = true;
  } catch (const std::string& error) {
    check.error = error;
  }
  check.names = std::move(parser.names);
  return check;
}

AnnotationSet ReadAnnotations(const std::filesystem::path& folder) {
  AnnotationSet set;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".lua") files.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps the problem list, and which of two
  // duplicate classes wins, the same on each run.
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, std::string>> typesToCheck;  // where, type text
  for (const auto& path : files) ReadFile(path, set, typesToCheck);
  for (const auto& [where, text] : typesToCheck) {
    TypeCheck check = ParseType(text);
    if (!check.parsed) {
      set.problems.push_back(where + ": the type does not parse (" + check.error + "): " + text);
      // The names of a type that did not parse are incomplete, so they are not looked up.
      continue;
    }
    for (const auto& name : check.names)
      if (!LuaTypeNames().count(name) && !set.classes.count(name))
        set.problems.push_back(where + ": \"" + name + "\" is neither a Lua type nor an annotated class, in: " + text);
  }
  return set;
}

}  // namespace skiff::test::surface
