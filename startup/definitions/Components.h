// Registers the definitions' component types with the component registry, so scene files can
// carry them: "SDKInfo" (field "SdkParameterDict"). Registering again is harmless (entries are
// replaced).
#pragma once

namespace skiff {

void RegisterDefinitionComponents();

}  // namespace skiff
