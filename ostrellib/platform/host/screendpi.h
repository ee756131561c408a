#pragma once

// The screen's logical resolution.

namespace Ostrel::Host {

// GetDeviceCaps(screen DC, LOGPIXELSY): logical pixels per inch of the screen, vertically. 96 is
// the unscaled desktop.
int screenLogicalDpiY();

} // namespace Ostrel::Host
