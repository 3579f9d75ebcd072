// Registers the start-up components with the engine's component registry, so scene files can
// name them ("Launch", "DontDestory", "GameRoot").
#pragma once

namespace skiff::startup {

void RegisterComponents();

}  // namespace skiff::startup
