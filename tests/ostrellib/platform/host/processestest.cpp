// The command-line split of started programs, against the Windows C runtime's documented examples,
// including lines the library's own quoting never writes.

#include "ostrellib/platform/host/processes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SplitArguments, FollowsTheWindowsCRuntimeRules) {
    struct Row {
        const char* line;
        std::vector<std::string> arguments;
    };
    const Row rows[] = {
        {R"("abc" d e)", {"abc", "d", "e"}},
        {R"(a\\b d"e f"g h)", {R"(a\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {R"(a"b"" c d)", {R"(ab" c d)"}}, // "" inside quotes is a literal quote
        {R"("" x "")", {"", "x", ""}},
        {"  \tspaced\t  out  ", {"spaced", "out"}},
        {R"(trailing\)", {R"(trailing\)"}},
        {R"("unclosed quote)", {"unclosed quote"}},
        {"", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Ostrel::Host::splitArguments(row.line), row.arguments) << row.line;
}
