/*
 * Creates an object carrying CheckFrame and keeps it through scene loads, so a scene change can't
 * remove it early.
 */
#include "startup/HideLoadingPage.h"

#include "engine/SceneObject.h"
#include "util/CheckFrame.h"

namespace skiff {

void HideLoadingPage::OnGameLaunch() {
  engine::SceneObject* page = engine::SceneObject::Create("HideLoadingPage");
  page->AddComponent<CheckFrame>();
  page->DontDestroyOnLoad();
}

}  // namespace skiff
