/*
 * Registers a 640 x 480 GUI session as a global environment for GoogleTest.
 */
#include "tests/ostrellibwx/gui/widgetgui.h"

namespace {
[[maybe_unused]] testing::Environment* const g_gui = testing::AddGlobalTestEnvironment(new Ostrel::Test::GuiSession(640, 480));
} // namespace
