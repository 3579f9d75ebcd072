// A frame-rate window for development builds: frames are counted every frame, the rate is
// measured every `frequency` seconds of real time by a repeating timed task, and the GUI pass
// draws it in a draggable window tinted by how good it is. Release builds remove it at start.
#pragma once

#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/gui/Gui.h"

namespace skiff {

class FPSCounter : public engine::Component {
 public:
  engine::Rect startRect{0, 0, 200, 100};
  bool updateColor = true;
  bool allowDrag = true;
  float frequency = 0.5f;
  int nbDecimal = 1;
  float accum = 0;
  int frames = 1;
  engine::Color color = engine::Color::white();
  std::string sFPS;
  std::optional<engine::GuiStyle> style;

  void Start() override;
  void Update() override;
  void OnGUI(engine::Gui& gui) override;
  void OnDestroy() override;

  // The measuring step of the repeating task.
  void Measure();

 private:
  bool repeating_ = false;
};

}  // namespace skiff
