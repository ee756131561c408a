#pragma once

// Whether a screen is there to show windows on.

namespace Ostrel::Host {

// An X server named by DISPLAY accepts a connection (the connection is closed again). False without
// DISPLAY, without libX11 or when the server does not answer.
bool displayAnswers();

} // namespace Ostrel::Host
