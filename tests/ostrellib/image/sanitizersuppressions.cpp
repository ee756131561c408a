// What the sanitizers cannot judge inside Debian's OpenImageIO, which is not instrumented.
//
// LeakSanitizer: the PNG plug-in fetches the error text in libpng's read callback, and libpng's
// longjmp then skips the string's destructor. The full unwind on allocation lets the suppression
// see the plug-in's frame (the fast one stops in the uninstrumented C++ library).
extern "C" const char* __lsan_default_suppressions() { return "leak:PNGInput::PngReadCallback\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// ThreadSanitizer: the task queue of the library's worker pool is guarded by its own spin locks,
// which ThreadSanitizer does not see in uninstrumented code.
extern "C" const char* __tsan_default_suppressions() { return "race:libOpenImageIO_Util.so\n"; }
