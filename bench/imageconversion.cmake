# The conversion is the widget library's; the peer is OpenImageIO's image buffer algorithms.
find_package(wxWidgets REQUIRED COMPONENTS core base)
target_link_libraries(bench_imageconversion PRIVATE OstrelLibWx ${wxWidgets_LIBRARIES})
target_include_directories(bench_imageconversion SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(bench_imageconversion PRIVATE ${wxWidgets_DEFINITIONS})
