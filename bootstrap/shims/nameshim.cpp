// A library name shim holds no code: it stands under the Windows file name of a library (wxWidgets,
// OpenImageIO) that the deliverables load by that name, and its dependencies load Debian's build of
// that library.
