# The store's own read path is measured too, with its count of hive parses: link the host library.
# The program so holds a second copy of the host layer beside OstrelLib's: the storeQuery benchmarks
# run on this copy and the getIntValue ones on the library's, each with its own cache of the hive,
# and no handle passes between them. One copy per process would take a program per layer.
target_link_libraries(bench_registry PRIVATE ostrel_host)
