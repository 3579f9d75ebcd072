// The engine's GUI driver: one process-wide Gui framed around each frame's OnGUI calls.
#include "engine/Engine.h"
#include "engine/gui/Gui.h"

namespace skiff::engine {
namespace {

class HeadlessGuiDriver final : public GuiDriver {
 public:
  void BeginFrame() override { gui_.BeginFrame(); }
  Gui& gui() override { return gui_; }
  void EndFrame() override { gui_.EndFrame(); }

 private:
  Gui gui_;
};

HeadlessGuiDriver& Driver() {
  static HeadlessGuiDriver driver;
  return driver;
}

}  // namespace

Gui& Gui::Install() {
  Engine::Instance().SetGuiDriver(&Driver());
  return Driver().gui();
}

void Gui::Uninstall() {
  if (Engine::Instance().guiDriver() == &Driver()) Engine::Instance().SetGuiDriver(nullptr);
}

Gui* Gui::Installed() { return Engine::Instance().guiDriver() == &Driver() ? &Driver().gui() : nullptr; }

}  // namespace skiff::engine
