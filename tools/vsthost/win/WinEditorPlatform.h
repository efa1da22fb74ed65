#pragma once

#include "vsthost/validate/EditorPlatform.h"

#include <memory>

namespace VstHost {

// The validator's editor checks on Windows: EditorFrame windows, this thread's message pump, and
// the plug-in's GDI objects counted through its import table (GdiObjectCounter).
std::shared_ptr<EditorPlatform> makeWinEditorPlatform();

}  // namespace VstHost
