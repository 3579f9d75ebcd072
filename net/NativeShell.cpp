/*
 * Keeps a table of named activity methods and runs them on request, turning standard exceptions
 * into one logged error type. The desktop shell fills that table with three methods. Its device
 * query gathers the answer at once but posts it to the main thread queue, from where it goes to
 * the bridge object as a message. One process-wide pointer names the current shell, and it must be
 * set before callers can find it.
 */
#include "net/NativeShell.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <thread>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "net/ShellInput.h"

namespace skiff {
namespace {

// Not owned: whoever installs a shell keeps it alive while it is current and resets this pointer
// before destroying it.
NativeShell* gCurrent = nullptr;

std::string TextOf(const std::string& text) { return text; }
std::string TextOf(const ShellValue& value) { return value.Text(); }

template <class T>
std::string Join(const std::vector<T>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += TextOf(items[i]);
  }
  return out;
}

// A message field may not hold "|"; in JSON it can only occur inside strings, where the
// escape "\u007c" reads back as the same character.
std::string WithoutFieldSeparator(const std::string& json) {
  std::string out;
  for (char c : json) {
    if (c == '|') out += "\\u007c";
    else out += c;
  }
  return out;
}

}  // namespace

// Assigning through the index replaces an earlier method of the same name.
void NativeShell::Register(std::string name, ActivityMethod method) { m_methods[std::move(name)] = std::move(method); }

bool NativeShell::Has(std::string_view name) const { return m_methods.find(name) != m_methods.end(); }

std::vector<std::string> NativeShell::MethodNames() const {
  std::vector<std::string> names;
  for (const auto& entry : m_methods) names.push_back(entry.first);
  return names;
}

void NativeShell::Call(const std::string& name, const Args& args) {
  auto it = m_methods.find(name);
  if (it == m_methods.end()) {
    std::string text = "native shell: no activity method \"" + name + "\" (known: " + Join(MethodNames(), ", ") + ")";
    engine::Log::Error(text);
    throw NativeShellError(text);
  }
  // Standard exceptions from the method are caught here, logged and rethrown as NativeShellError,
  // so callers handle one type for both an unknown name and a failure.
  try {
    it->second(args);
  } catch (const std::exception& e) {
    std::string text = "native shell: activity method \"" + name + "\" failed: " + e.what();
    engine::Log::Error(text);
    throw NativeShellError(text);
  }
}

NativeShell* NativeShell::Current() { return gCurrent; }

void NativeShell::SetCurrent(NativeShell* shell) { gCurrent = shell; }

nlohmann::json NativeShell::DeviceInfo() {
  nlohmann::json info = {{"platform", "Desktop"}};
  utsname system{};
  // When the query fails its three keys are left out, so readers must not count on them; the same
  // goes for the device name below.
  if (uname(&system) == 0) {
    info["operatingSystem"] = system.sysname;
    info["osRelease"] = system.release;
    info["deviceModel"] = system.machine;
  }
  // Zero-filled and offered one byte short, so the text stays terminated even when a long name is
  // cut.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) info["deviceName"] = host;
  // The standard library may report 0 here when the count is not known.
  info["processorCount"] = std::thread::hardware_concurrency();
  return info;
}

// The returned shell is not made current; the caller does that through SetCurrent.
std::unique_ptr<NativeShell> NativeShell::CreateDesktop(std::string bridgeObjectName) {
  auto shell = std::make_unique<NativeShell>();
  // The object name is captured by value because the method outlives this call.
  shell->Register("GetDeviceInfo", [bridgeObjectName](const Args& args) {
    if (args.size() < 2 || args[0].Text().empty() || args[1].Text().empty())
      throw NativeShellError("GetDeviceInfo needs the Lua module and function to answer to");
    // The three parts are joined by "|", as in "Device|OnInfo|{...}" for module Device and
    // function OnInfo. Only the JSON is escaped, so the module and function names must not contain
    // the separator.
    ShellMessage answer{bridgeObjectName, "CallLuaFunc",
                        args[0].Text() + "|" + args[1].Text() + "|" + WithoutFieldSeparator(DeviceInfo().dump())};
    // A shell answers asynchronously: the message arrives at the next frame, not inside the call.
    engine::MainThread::Post([answer] { ShellInput::Deliver(answer); });
  });
  shell->Register("Log", [](const Args& args) { engine::Log::Info("[shell] " + Join(args, " ")); });
  shell->Register("Quit", [](const Args&) { engine::Engine::Instance().RequestQuit(); });
  return shell;
}

}  // namespace skiff
