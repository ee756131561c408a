# The main-thread dispatch is measured against GLib's main contexts.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSTREL_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(bench_dispatch PRIVATE PkgConfig::OSTREL_GLIB)
