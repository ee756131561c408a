// The scheduler test program presents four processors (one group of four) before any test runs,
// through the test topology of the thread utilities, so that its schedulers have four workers on
// any machine. The processors do not exist: the workers' group affinity is only recorded.

#include "tests/ostrellib/thread/schedulertesting.h"
#include "tests/support/tempfolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace Ostrel::Test {

namespace {

struct PresentedTopology {
    PresentedTopology() {
        std::filesystem::create_directories(root.path() + "/sys/devices/system/cpu");
        std::ofstream(root.path() + "/sys/devices/system/cpu/ostrel-processor-groups") << kPresentedProcessors << "\n";
        ::setenv("OSTREL_TEST_SYSROOT", root.path().c_str(), 1);
    }
    TempFolder root;
};

const PresentedTopology g_topology;

} // namespace

} // namespace Ostrel::Test
