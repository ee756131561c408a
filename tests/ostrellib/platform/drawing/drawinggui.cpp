// The drawing tests' one GUI for the process.

#include "tests/ostrellib/platform/drawing/drawinggui.h"

namespace {
[[maybe_unused]] testing::Environment* const s_gui = testing::AddGlobalTestEnvironment(new Ostrel::Test::DrawingGui);
} // namespace
