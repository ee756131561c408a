// The sanitizers' settings for a test program that starts GTK, linked into each such program
// (tests/CMakeLists.txt: ostrel_gtk_sanitizers).

#if defined(__SANITIZE_ADDRESS__)
// GTK's libraries keep caches of their own at exit; tests/lsan.supp names them.
extern "C" const char* __lsan_default_options() { return "suppressions=" OSTREL_LSAN_SUPPRESSIONS; }
#endif

#if defined(__SANITIZE_THREAD__)
// Debian's GLib, GIO, GTK, its font stack and OpenImageIO are not instrumented: their own locks,
// atomics and worker threads (the D-Bus connection's, Pango's font loading, the image library's
// pool) are invisible to ThreadSanitizer, which then reports their memory and lock order.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgtk-3.so\n"
           "race:libgdk-3.so\n"
           "race:libfontconfig.so\n"
           "race:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libharfbuzz.so\n"
           "race:libOpenImageIO_Util.so\n"
           "deadlock:libglib-2.0.so\n"
           "deadlock:libgobject-2.0.so\n";
}
#endif
