#pragma once

// The benchmarks' input files: written whole before the clock starts, or the program ends.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace OstrelBench {

inline void writeFile(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace OstrelBench
