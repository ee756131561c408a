#pragma once

// Whether a screen is there to show windows on, and what GTK keeps of a window's owner.

namespace Ostrel::Host {

// An X server named by DISPLAY accepts a connection (the connection is closed again). False without
// DISPLAY, without libX11 or when the server does not answer.
bool displayAnswers();

// Makes parent (a GtkWindow, or null for none) the transient parent of window (a GtkWindow), as a
// window manager reads it for an owned window. False when GTK is not loaded.
bool setTransientParent(void* window, void* parent);

} // namespace Ostrel::Host
