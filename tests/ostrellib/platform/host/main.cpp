// The main of the host-layer tests. The shared test support links OstrelLib, which carries its own
// copy of the host layer; this binary links the host layer alone, so it has a main of its own.

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    // Death tests fork; the threadsafe style re-executes the binary, as in the other test binaries.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    // A test that sets no machine prefix of its own still never touches the default one in the home
    // folder: the process gets a private prefix, which its death-test children inherit.
    std::optional<Ostrel::Test::ScopedPrefix> prefix;
    if (!std::getenv("OSTREL_PREFIX"))
        prefix.emplace();
    return RUN_ALL_TESTS();
}
