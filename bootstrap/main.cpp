// Bootstrap: the single download. Its entry takes the process's own command line and returns the
// launcher's exit code.

#include "bootstrap/launcher.h"
#include "ostrellib/platform/host/commandline.h"

int main() { return Ostrel::Bootstrap::runLauncher(Ostrel::Host::processArguments()); }
