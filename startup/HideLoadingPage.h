// At game launch: a persistent "HideLoadingPage" object whose CheckFrame removes itself on its
// second frame, the moment the native loading page may go.
#pragma once

namespace skiff {

struct HideLoadingPage {
  static void OnGameLaunch();
};

}  // namespace skiff
