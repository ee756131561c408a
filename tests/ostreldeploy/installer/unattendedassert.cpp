// unattendedassert: the setup's start-up and its command-line mode's set-up, then an assertion that
// fails and a critical error message. It writes "asserted\n" to standard output, waits until its standard input ends (while the
// test looks for windows), writes "run goes on\n" and exits 0.

#include "ostreldeploy/shared/setupmodes.h"
#include "ostrellib/common/assert.h"
#include "ostrellib/common/lib.h"
#include "ostrellib/platform/criticalerror.h"
#include "ostrellibwx/ostrellibwx.h"

#include <unistd.h>

#include <cstdio>

int main() {
    Ostrel::Lib::startup();
    Ostrel::LibWx::startup(Ostrel::LibWx::ApplicationType(1));
    Ostrel::enterCommandLineMode();
    const int one = 1;
    CASSERT(one == 2);
    Ostrel::showCriticalErrorMessage(u"Ostrel Installer Critical error", u"a box nobody sees");
    std::printf("asserted\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    std::printf("run goes on\n");
    Ostrel::LibWx::shutdown();
    Ostrel::Lib::shutdown();
    return 0;
}
