// Native views: things the platform draws over the game's UI (a web page) rather than graphics of
// a canvas. A back end draws lists and never looks into components, so such a component
// registers itself as a source here and says each frame whether it shows, where, and with what
// caption; BuildNativeViewList gathers them, in the order they registered.
#pragma once

#include <string>
#include <vector>

#include "engine/Math.h"

namespace skiff::engine {

struct NativeViewItem {
  Rect screenRect;  // pixels, origin bottom-left
  Color background{1, 1, 1, 1};
  std::string caption;  // a page's title
};

class NativeViewSource {
 public:
  NativeViewSource() = default;
  NativeViewSource(const NativeViewSource&) = delete;
  NativeViewSource& operator=(const NativeViewSource&) = delete;
  virtual ~NativeViewSource();

  // False when it shows nothing this frame.
  virtual bool DescribeNativeView(NativeViewItem& item) const = 0;

 protected:
  void RegisterNativeView();
  void UnregisterNativeView();
};

// What the registered sources show now.
std::vector<NativeViewItem> BuildNativeViewList();

}  // namespace skiff::engine
