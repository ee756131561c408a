#pragma once

// Whether a screen is there to show windows on, and what GTK keeps of a window's owner.

namespace Ostrel::Host {

// An X server named by DISPLAY accepts a connection (the connection is closed again). False without
// DISPLAY, without libX11 or when the server does not answer.
bool displayAnswers();

// Makes parent (a GtkWindow, or null for none) the transient parent of window (a GtkWindow), as a
// window manager reads it for an owned window. False when GTK is not loaded.
bool setTransientParent(void* window, void* parent);

// The X server's current pixels of the rectangle on the root window (which must lie on it), three
// bytes each, row by row, from a connection of its own. False when there is no display or the
// server gives no image.
bool readScreenPixels(int left, int top, int width, int height, unsigned char* rgb);

} // namespace Ostrel::Host
