#include "ostrellib/platform/display.h"

#include "ostrellib/platform/host/xdisplay.h"

namespace Ostrel::Detail {

bool displayAnswers() { return Host::displayAnswers(); }

} // namespace Ostrel::Detail
