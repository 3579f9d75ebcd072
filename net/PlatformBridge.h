// The one component through which the game and its native shell talk.
//
// Lua calls an activity method of the shell by name (CallPlatformFunc); the shell calls a global
// Lua function (CallLuaFunc) or a method of a component on the bridge's own scene object
// (CallComponentFunc) by sending a text message, fields separated by "|", to that object. The
// shell reaches the two by name: RegisterNetComponents() adds them to the component registry,
// where SceneObject::SendMessage (and so ShellInput) finds them.
//
// Failures of the shell's side are logged and go no further; a Lua error inside the called
// function is raised to the caller (ShellInput::Deliver logs it). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/Singleton.h"
#include "net/ShellValue.h"

namespace skiff {

class PlatformBridge : public Singleton<PlatformBridge> {
 public:
  // Calls the shell activity's method `funcName` with `args`, each keeping its type; its
  // result is ignored.
  void CallPlatformFunc(const std::string& funcName, const std::vector<ShellValue>& args = {});
  // "module|function" or "module|function|argument": calls the global module.function with
  // exactly one argument, the third field or nil. Fields after the third are ignored. The
  // argument is read as the text protocol writes values (ShellValue::Decode): a plain text,
  // or a number or boolean in its typed form ("#i:42").
  void CallLuaFunc(const std::string& content);
  // "method" or "method|argument": calls that method on the components of this scene object.
  void CallComponentFunc(const std::string& content);
};

}  // namespace skiff
