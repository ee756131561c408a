// Leaks inside Debian's OpenImageIO that no caller can avoid: its PNG plug-in fetches the error text
// in libpng's read callback, and libpng's longjmp then skips the string's destructor.
extern "C" const char* __lsan_default_suppressions() { return "leak:PNGInput::PngReadCallback\n"; }
