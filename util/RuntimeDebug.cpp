// The facade's channels; the console's drawing is util/console's.
#include "util/RuntimeDebug.h"

#include <climits>

#include "engine/Log.h"

namespace skiff {

// Stores the text line by line and drops old lines before each new one, so the list never grows
// past LOGLENGTH, even within one long text. For "a\nb" the newline is found at 1, "a\n" is
// stored, the search restarts at 2 and "b\n" is stored. An empty text still adds one empty line.
void RuntimeDebug::AddToConsole(std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // After a trailing newline, start equals the text's length. substr allows that and gives an
    // empty piece.
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (logList.size() >= static_cast<std::size_t>(LOGLENGTH)) logList.pop_front();
    std::string line;
    line.reserve(piece.size() + 1);
    line.append(piece);
    line.push_back('\n');
    logList.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Scrolls to the end at the next draw (the view clamps the offset).
  if (!m_IsLock) scrollPosition = engine::Vector2{0, static_cast<float>(INT_MAX)};
}

void RuntimeDebug::Log(std::string_view log, bool writeToSystemDebug) {
  if (!IsEnable) return;
  AddToConsole(log);
  if (writeToSystemDebug) engine::Log::Info(log);
}

void RuntimeDebug::LogError(std::string_view log) {
  if (!IsEnable) return;
  AddToConsole(log);
  engine::Log::Error(log);
}

void RuntimeDebug::LogErrorObj(const engine::Object* obj) {
  if (!IsEnable) return;
  // The null test must come first, as IsAlive is called through the pointer. A destroyed object is
  // reported as "Null" too, and its name is not read.
  engine::Log::Error(obj == nullptr || !obj->IsAlive() ? std::string("Null") : obj->name());
}

void RuntimeDebug::LogErrorWithColor(std::string_view color, std::string_view log) {
  if (!IsEnable) return;
  // Built once, for both the console and the engine's log.
  const std::string coloured = StringExtensions::Format("<color={0}>{1}</color>", color, log);
  AddToConsole(log);
  AddToConsole(coloured);
  engine::Log::Error(coloured);
}

void RuntimeDebug::LogFormat(std::string_view format, std::span<const FormatArg> args) {
  if (!IsEnable) return;
  Log(FormatComposite(format, args), true);
}

void RuntimeDebug::LogWarningFormat(std::string_view format, std::span<const FormatArg> args) {
  if (!IsEnable) return;
  LogWarning(FormatComposite(format, args));
}

void RuntimeDebug::LogErrorFormat(std::string_view format, std::span<const FormatArg> args) {
  if (!IsEnable) return;
  LogError(FormatComposite(format, args));
}

void RuntimeDebug::LogWarning(std::string_view log) {
  if (!IsEnable) return;
  AddToConsole(log);
  engine::Log::Info(std::string("[warning] ").append(log));
}

void RuntimeDebug::LogException(const std::exception& ex) {
  if (IsEnable) AddToConsole(ex.what());
  engine::Log::Exception(ex);
}

void RuntimeDebug::LogException(std::exception_ptr ex) {
  // Rethrowing a null exception_ptr is undefined, so it is turned away here.
  if (ex == nullptr) return;
  try {
    // An exception_ptr does not show what it holds; throwing it again lets the handlers below sort
    // it by type.
    std::rethrow_exception(ex);
  } catch (const std::exception& e) {
    // Goes to the overload above, which needs the message from what().
    LogException(e);
  } catch (...) {
    // Something thrown that is not a std::exception has no message to show, so the console gets a
    // fixed text and the engine's log gets the pointer itself.
    if (IsEnable) AddToConsole("unknown exception");
    engine::Log::Exception(ex);
  }
}

void RuntimeDebug::LogLuaException(std::string_view log) {
  if (!IsEnable) return;
  AddToConsole(log);
}

// Resets the state shared by all consoles, so each open one is emptied. IsEnable goes off as well,
// and a caller that wants to log again must set it.
void RuntimeDebug::ResetConsole() {
  IsEnable = false;
  m_ShowLog = false;
  m_IsLock = false;
  logList.clear();
  scrollPosition = engine::Vector2{0, 0};
}

}  // namespace skiff
