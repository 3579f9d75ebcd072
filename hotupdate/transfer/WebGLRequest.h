// WebGLRequest: an empty singleton component that the web build's scene keeps; it has no
// behaviour of its own.
#pragma once

#include "core/Singleton.h"

namespace skiff {

class WebGLRequest : public Singleton<WebGLRequest> {};

}  // namespace skiff
