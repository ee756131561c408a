// The one GUI of the colour controls' tests: a screen large enough for the colour picker.

#include "tests/support/guisession.h"

namespace {
[[maybe_unused]] testing::Environment* const s_gui = testing::AddGlobalTestEnvironment(new Ostrel::Test::GuiSession(1024, 768));
} // namespace
