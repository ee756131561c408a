# The packed-folder benchmark runs the install context of the setup engine over a pack made by the
# pack tool of this build.
add_dependencies(bench_installfolder ostrel-pack)
target_link_libraries(bench_installfolder PRIVATE ostreldeploy_engine)
target_compile_definitions(bench_installfolder PRIVATE OSTREL_PACK_TOOL="$<TARGET_FILE:ostrel-pack>")
