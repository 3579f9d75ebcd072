// Registers the hot update's component types with the component registry, so the boot scene can
// hold the flow and its screens: "GameHotFix", "UIHotFix", "HotFixForm", "DialougeDownloadForm"
// with their scene fields. Registering again is harmless (entries are replaced).
#pragma once

namespace skiff {

void RegisterHotUpdateComponents();

}  // namespace skiff
