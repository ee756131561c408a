# The UTF conversions are measured against ICU's converters.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(bench_string PRIVATE ICU::uc)
