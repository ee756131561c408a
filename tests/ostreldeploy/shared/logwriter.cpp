// logwriter <count> <tag> [file-size limit in bytes]: one process of the installer-log tests. It
// waits until its standard input ends (so that several start writing together), then logs count
// messages "<tag> <i>\n" through the command-line logger and exits 0; 3 when the logger threw.

#include "ostreldeploy/shared/installerlogger.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const int count = std::atoi(argv[1]);
    const std::string tag = argv[2];
    if (argc > 3) {
        const rlimit limit{rlim_t(std::atoll(argv[3])), rlim_t(std::atoll(argv[3]))};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 4;
    }
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    try {
        Ostrel::InstallerCliAndFileLogger logger;
        for (int i = 0; i < count; ++i)
            logger.log(Ostrel::String::fromUtf8((tag + " " + std::to_string(i) + "\n").c_str()), 0);
    } catch (...) {
        return 3;
    }
    return 0;
}
