// The system's temporary folder of the host layer, in a fresh machine prefix.

#include "ostrellib/platform/host/knownfolders.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

namespace Host = Ostrel::Host;
using Ostrel::Test::ScopedEnv;

// Looks up the effective user, and falls back to "User" when the system has no passwd entry for
// that id.
std::string loginName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "User";
}

} // namespace

TEST(HostTempPath, TooSmallABufferGetsTheSizeNeeded) {
    Ostrel::Test::ScopedPrefix prefix;
    ScopedEnv noSwitch("OSTREL_TEST_ABSENT_FOLDERS", nullptr);
    const std::string expected = "C:\\Users\\" + loginName() + "\\AppData\\Local\\Temp\\";
    std::u16string text;
    EXPECT_EQ(Host::getTempPath(261, text), expected.size());
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
    // With the login name "User" the path has 33 characters. A buffer of 33 leaves no room for the
    // terminating zero, so the call returns 34 and empties the text.
    EXPECT_EQ(Host::getTempPath(static_cast<unsigned long>(expected.size()), text), expected.size() + 1);
    EXPECT_TRUE(text.empty());
    // Naming TempPath in this variable turns the call that succeeded above into one that returns
    // 0.
    ScopedEnv absent("OSTREL_TEST_ABSENT_FOLDERS", "TempPath");
    EXPECT_EQ(Host::getTempPath(261, text), 0u);
}
