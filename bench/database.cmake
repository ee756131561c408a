# The database benchmark measures the setup engine's code.
target_link_libraries(bench_database PRIVATE ostreldeploy_engine)
