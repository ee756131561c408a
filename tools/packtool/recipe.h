#pragma once

// The raw mode of ostrel-pack: a pack written exactly as a recipe describes it, checked or not, so
// that the tests can build damaged and hostile packs. The recipe's lines are described in the
// tool's usage text (main.cpp); file: bytes are read relative to the recipe's folder.

#include <filesystem>

namespace Ostrel::PackTool {

void writeRecipePack(const std::filesystem::path& out, const std::filesystem::path& recipe);

} // namespace Ostrel::PackTool
