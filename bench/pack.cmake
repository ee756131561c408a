# The pack benchmark runs the pack tool of this build.
add_dependencies(bench_pack ostrel-pack)
target_compile_definitions(bench_pack PRIVATE OSTREL_PACK_TOOL="$<TARGET_FILE:ostrel-pack>")
