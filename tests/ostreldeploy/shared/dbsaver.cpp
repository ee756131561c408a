// A second process for the database tests: saves the sample databases as the setup would.
//
//   dbsaver save PATH   one save of sampleDatabase(); exit 0 on success, 1 with the error on stderr
//   dbsaver loop PATH   writes "ready" to stdout, then saves otherDatabase() and sampleDatabase() in
//                       turn until killed

#include "tests/ostreldeploy/shared/databasesamples.h"

#include <cstdio>
#include <cstring>

using namespace Ostrel;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dbsaver save|loop PATH\n");
        return 2;
    }
    const Io::Path path(String::fromUtf8(argv[2]));
    const AutoPtr<InstallationDatabase> databases[2] = {Test::sampleDatabase(), Test::otherDatabase()};
    String error;
    if (std::strcmp(argv[1], "save") == 0) {
        if (databases[0]->save(path, error))
            return 0;
        std::fprintf(stderr, "%s\n", Test::utf8(error).c_str());
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (unsigned round = 1;; ++round)
        databases[round % 2]->save(path, error);
}
