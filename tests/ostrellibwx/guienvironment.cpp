// The widget tests' one GUI for the process: an 800 x 600 screen.

#include "tests/support/guisession.h"

namespace {
[[maybe_unused]] testing::Environment* const s_gui = testing::AddGlobalTestEnvironment(new Ostrel::Test::GuiSession(800, 600));
} // namespace
