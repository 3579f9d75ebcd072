// Registers the components a boot scene names ("Launch", "DontDestory", "GameRoot", "SDKInfo",
// "RuntimeDebug", ...) with the engine's component registry. Safe to call more than once.
//
// The pattern: each target that has component types registers them in one free function of its
// namespace, Register<Target>Components() in its Components header (the kernel's own register with
// the registry on its first use), and RegisterComponents() calls those functions lowest layer first.
#pragma once

namespace skiff::startup {

// The startup layer's own types: "Launch", "GameRoot", "DontDestory", "FPSCounter", "UIRoot",
// "UICamera".
void RegisterStartupComponents();

// Every target's types, lowest layer first, then the Lua bindings of the layers above lua/.
void RegisterComponents();

}  // namespace skiff::startup
