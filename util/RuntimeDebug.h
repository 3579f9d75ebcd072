// The logging facade of the framework and of the Lua code, and the in-game console that shows
// the last 300 logged lines.
//
// One switch, IsEnable (off by default), turns both on. While it is off every operation
// returns after that one test (the format operations do not even format), except
// LogException, which always reaches the engine's log so that no exception is lost. While it
// is on, lines go to the console list (a ring of LOGLENGTH lines, oldest dropped first) and,
// as each operation says, to the engine's log.
//
// The console is drawn by RuntimeDebugConsole components (util/console, the scene's
// "RuntimeDebug"); this facade draws nothing, so whoever only logs links no GUI. The list and the
// switches are shared by every console. Main thread only: nothing here is locked.
#pragma once

#include <array>
#include <deque>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/StringExtensions.h"
#include "engine/Component.h"
#include "engine/Math.h"

namespace skiff {

class RuntimeDebug : public engine::Component {
 public:
  static inline bool IsEnable = false;
  static constexpr int LOGLENGTH = 300;

  static inline bool m_ShowLog = false;
  static inline bool m_IsLock = false;
  // Console lines, oldest first, each ending in "\n".
  static inline std::deque<std::string> logList;
  static inline engine::Vector2 scrollPosition{0, 0};

  // Console: the text split at every "\n" (a trailing newline gives an empty last line);
  // engine information line with the text when writeToSystemDebug.
  static void Log(std::string_view log, bool writeToSystemDebug = true);
  // Console and engine error line.
  static void LogError(std::string_view log);
  // Engine error line naming the object (not the console).
  static void LogErrorObj(const engine::Object* obj);
  // Console: the text, then "<color={color}>{text}</color>"; engine error: the coloured text.
  static void LogErrorWithColor(std::string_view color, std::string_view log);
  // Console and engine log; the engine has no warning level, so warnings are information
  // lines that begin with "[warning] ".
  static void LogWarning(std::string_view log);
  // Engine exception line always; console with the message while enabled.
  static void LogException(const std::exception& ex);
  static void LogException(std::exception_ptr ex);
  // Console only.
  static void LogLuaException(std::string_view log);

  [[noreturn]] static void ThrowNewException(std::string_view strException) {
    throw std::runtime_error(std::string(strException));
  }
  // True when bCheck holds; else throws with "RuntimeDebug.CHECK : " + strErro.
  static bool CHECK(bool bCheck, std::string_view strErro) {
    if (bCheck) return true;
    throw std::runtime_error("RuntimeDebug.CHECK : " + std::string(strErro));
  }

  // Composite formats ("{0} of {1}"); nothing is formatted while the log is off. The argument
  // forms hand their arguments to the list forms, which a script's run-time list uses directly.
  template <class... A>
  static void LogFormat(std::string_view format, const A&... args) {
    const auto list = ArgumentList(args...);
    LogFormat(format, std::span<const FormatArg>(list));
  }
  template <class... A>
  static void LogWarningFormat(std::string_view format, const A&... args) {
    const auto list = ArgumentList(args...);
    LogWarningFormat(format, std::span<const FormatArg>(list));
  }
  template <class... A>
  static void LogErrorFormat(std::string_view format, const A&... args) {
    const auto list = ArgumentList(args...);
    LogErrorFormat(format, std::span<const FormatArg>(list));
  }
  static void LogFormat(std::string_view format, std::span<const FormatArg> args);
  static void LogWarningFormat(std::string_view format, std::span<const FormatArg> args);
  static void LogErrorFormat(std::string_view format, std::span<const FormatArg> args);

  // Back to the start state: empty list, collapsed, unlocked, disabled (tests).
  static void ResetConsole();

 private:
  static void AddToConsole(std::string_view text);
  // Each argument as a FormatArg, at most seven as Format takes; the list views the arguments,
  // so it lives for the one call it is made for.
  template <class... A>
  static std::array<FormatArg, sizeof...(A)> ArgumentList(const A&... args) {
    static_assert(sizeof...(A) <= 7, "a format takes at most seven arguments");
    return {FormatArg(args)...};
  }
};

}  // namespace skiff
