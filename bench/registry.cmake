# The store's own read path is measured too, with its count of hive parses: link the host library.
target_link_libraries(bench_registry PRIVATE ostrel_host)
