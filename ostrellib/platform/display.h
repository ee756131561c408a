#pragma once

// Whether the GUI can start: the widget library starts GTK only when a display answers, and
// otherwise only wxWidgets' base, so that the unattended setup runs on a machine without an X
// server and writes nothing about the missing display.

#include "ostrellib/common/api.h"

namespace Ostrel::Detail {

// The X server named by DISPLAY accepts a connection.
OSTRELLIB_API bool displayAnswers();

} // namespace Ostrel::Detail
