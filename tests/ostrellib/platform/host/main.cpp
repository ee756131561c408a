// The main of the host-layer tests. The shared test support links OstrelLib, which carries its own
// copy of the host layer; this binary links the host layer alone, so it has a main of its own.

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Death tests fork; the threadsafe style re-executes the binary, as in the other test binaries.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
