# The download benchmark measures the setup engine's download with the download tests' server and
# packs made by the pack tool of this build.
target_link_libraries(bench_download PRIVATE ostreldeploy_engine)
add_dependencies(bench_download ostrel-pack)
target_compile_definitions(bench_download PRIVATE
  OSTREL_PACK_TOOL="$<TARGET_FILE:ostrel-pack>"
  OSTREL_DOWNLOAD_SERVER="${PROJECT_SOURCE_DIR}/tests/ostreldeploy/shared/downloadserver.py")
