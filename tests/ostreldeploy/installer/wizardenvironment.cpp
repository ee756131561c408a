// The wizard tests' one GUI for the process: a 1024 x 768 screen.

#include "tests/support/guisession.h"

#if defined(__SANITIZE_ADDRESS__)
// GTK's libraries keep caches of their own at exit; tests/lsan.supp names them.
extern "C" const char* __lsan_default_options() { return "suppressions=" OSTREL_LSAN_SUPPRESSIONS; }
#endif

namespace {
[[maybe_unused]] testing::Environment* const s_gui =
    testing::AddGlobalTestEnvironment(new Ostrel::Test::GuiSession(1024, 768));
} // namespace
