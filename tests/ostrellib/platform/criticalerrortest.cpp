// The critical error message without a GUI: caption, ": ", text and a line end on standard error,
// from any thread, and the call returns.

#include "ostrellib/platform/criticalerror.h"

#include "tests/support/capture.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Ostrel;
using Ostrel::Test::TempFolder;

namespace {

using Ostrel::Test::standardErrorOf;

} // namespace

TEST(CriticalErrorMessage, WritesCaptionAndTextToStandardErrorAndReturns) {
    struct Row {
        String caption;
        String text;
        const char* written;
    };
    const Row rows[] = {
        {u"Error", u"Disk full", "Error: Disk full\n"},
        {u"Application error", u"Gr\u00fc\u00dfe \U0001F600", "Application error: Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80\n"},
        {String(), String(), ": \n"},
        {u"Error", u"two\nlines", "Error: two\nlines\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(standardErrorOf([&] { showCriticalErrorMessage(row.caption, row.text); }), row.written);

    // Off the main thread too.
    EXPECT_EQ(standardErrorOf([] { std::thread([] { showCriticalErrorMessage(u"Error", u"worker"); }).join(); }),
              "Error: worker\n");
}
