#include "tests/ostrellibwx/gui/widgetgui.h"

// GTK's libraries keep caches of their own at exit; tests/lsan.supp names them.
extern "C" const char* __lsan_default_options() { return "suppressions=" OSTREL_LSAN_SUPPRESSIONS; }

namespace {
[[maybe_unused]] testing::Environment* const g_gui = testing::AddGlobalTestEnvironment(new Ostrel::Test::GuiSession(640, 480));
} // namespace
