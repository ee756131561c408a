// The wizard tests' one GUI for the process: a 1024 x 768 screen.

#include "tests/support/guisession.h"

namespace {
[[maybe_unused]] testing::Environment* const s_gui =
    testing::AddGlobalTestEnvironment(new Ostrel::Test::GuiSession(1024, 768));
} // namespace
