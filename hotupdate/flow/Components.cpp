/*
 * Ties each component class to the text name it is registered under, and its scene fields to
 * member pointers. The names are plain strings, separate from the C++ identifiers, so renaming a
 * class or member does not change them. GameHotFix is registered without fields; the other three
 * list the references a scene can fill in.
 */
#include "hotupdate/flow/Components.h"

#include "engine/Reflection.h"
#include "hotupdate/flow/DialougeDownloadForm.h"
#include "hotupdate/flow/GameHotFix.h"
#include "hotupdate/flow/HotFixForm.h"
#include "hotupdate/flow/UIHotFix.h"

namespace skiff {

void RegisterHotUpdateComponents() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<GameHotFix>("GameHotFix");
  ComponentRegistry::Register<UIHotFix>("UIHotFix")
      .Field("hotFixForm", &UIHotFix::hotFixForm)
      .Field("dialougeDownloadForm", &UIHotFix::dialougeDownloadForm);
  ComponentRegistry::Register<HotFixForm>("HotFixForm")
      .Field("m_Text_LoadingTips", &HotFixForm::m_Text_LoadingTips)
      .Field("m_Text_LoadingProgress", &HotFixForm::m_Text_LoadingProgress)
      .Field("m_Text_VersionNum", &HotFixForm::m_Text_VersionNum)
      .Field("m_Sli_ResSlider", &HotFixForm::m_Sli_ResSlider);
  ComponentRegistry::Register<DialougeDownloadForm>("DialougeDownloadForm")
      .Field("m_text_Details", &DialougeDownloadForm::m_text_Details)
      .Field("m_btn_cancel", &DialougeDownloadForm::m_btn_cancel)
      .Field("m_btn_sure", &DialougeDownloadForm::m_btn_sure);
}

}  // namespace skiff
