// The native shell the framework runs in, as the framework sees it: an "activity" with methods
// called by name with an array of typed arguments (ShellValue: text, integer, number, boolean),
// whose results nobody reads.
//
// On a phone the shell is the platform's own program; on the desktop it is this object, a
// registry of activity methods that the client fills. PlatformBridge reaches the current one
// through Current(). A method that answers does so the way a real shell does: it sends a message
// to a scene object (ShellInput::Deliver, posted to the next frame), never through a result.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/ShellValue.h"

namespace skiff {

// An activity method that does not exist, or one that failed.
class NativeShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NativeShell {
 public:
  using Args = std::vector<ShellValue>;
  using ActivityMethod = std::function<void(const Args& args)>;

  // Adds or replaces a method.
  void Register(std::string name, ActivityMethod method);
  bool Has(std::string_view name) const;
  std::vector<std::string> MethodNames() const;

  // Runs the method. An unknown name, or a method that throws, is written to the engine's error
  // log with the method's name and then thrown as NativeShellError.
  void Call(const std::string& name, const Args& args);

  // The activity PlatformBridge calls; nullptr when the host installed none.
  static NativeShell* Current();
  static void SetCurrent(NativeShell* shell);

  // The desktop client's shell, answering to:
  //   "GetDeviceInfo" (module, function): sends DeviceInfo() as JSON text to the Lua function
  //       module.function, through the CallLuaFunc message of the bridge object;
  //   "Log" (values...): one line "[shell] values" on the engine's information log, each value
  //       as its plain text;
  //   "Quit" (): asks the engine to quit.
  static std::unique_ptr<NativeShell> CreateDesktop(std::string bridgeObjectName = "PlatformBridge");

  // What the desktop knows of its device: "platform", "operatingSystem", "osRelease",
  // "deviceModel" (the machine's architecture), "deviceName" and "processorCount".
  static nlohmann::json DeviceInfo();

 private:
  std::map<std::string, ActivityMethod, std::less<>> m_methods;
};

}  // namespace skiff
