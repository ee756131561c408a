# The scheduler is measured against oneTBB (libtbb-dev).
find_package(TBB REQUIRED)
target_link_libraries(bench_scheduler PRIVATE TBB::tbb)
