# The HTTP benchmark serves its file with the tests' Python server.
target_compile_definitions(bench_http PRIVATE OSTREL_NET_TEST_DIR="${PROJECT_SOURCE_DIR}/tests/ostrellib/net")
