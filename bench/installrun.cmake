# The whole-install benchmark runs the setup program of this build over the demo's packs, on a
# machine seeded with the registry import tool.
add_dependencies(bench_installrun PluginSetup ostrel-reg demo_packs)
target_compile_definitions(bench_installrun PRIVATE
  OSTREL_DEMO_FOLDER="${CMAKE_BINARY_DIR}/demo"
  OSTREL_PLUGINSETUP="$<TARGET_FILE:PluginSetup>"
  OSTREL_REG_TOOL="$<TARGET_FILE:ostrel-reg>")
