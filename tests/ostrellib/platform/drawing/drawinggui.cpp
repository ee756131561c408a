// The drawing tests' one GUI for the process.

#include "tests/ostrellib/platform/drawing/drawinggui.h"

#if defined(__SANITIZE_ADDRESS__)
// GTK's libraries keep caches of their own at exit; tests/lsan.supp names them.
extern "C" const char* __lsan_default_options() { return "suppressions=" OSTREL_LSAN_SUPPRESSIONS; }
#endif

#if defined(__SANITIZE_THREAD__)
// GLib and GIO are not instrumented: their own locks and atomics (the D-Bus connection's worker
// thread, the slice allocator) are invisible to ThreadSanitizer, which then reports their memory.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n";
}
#endif

namespace {
[[maybe_unused]] testing::Environment* const s_gui = testing::AddGlobalTestEnvironment(new Ostrel::Test::DrawingGui);
} // namespace
