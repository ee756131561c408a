#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    // Death tests fork; the threadsafe style re-executes the binary so that threads the library
    // started at load do not confuse the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    // A test that sets no machine prefix of its own still never touches the default one in the home
    // folder: the process gets a private prefix, which its death-test children inherit.
    std::optional<Ostrel::Test::ScopedPrefix> prefix;
    if (!std::getenv("OSTREL_PREFIX"))
        prefix.emplace();
    return RUN_ALL_TESTS();
}
