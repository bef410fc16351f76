#pragma once

// Mouse clicks into a plug-in's window, sent through the X server as a user's
// would arrive. Kept apart from JUCE: the X11 headers' macros clash with it.
namespace x11_click
{
// Without a window manager, some of a window's first requests fail (a
// property with no atom); Xlib's default handler would end the program.
// False when there is no display.
bool ignoreErrors();

// How many windows deep the point (x, y) of the window lies: 0 when no child
// window covers it (or there is no display). A plug-in's window, once it has
// attached itself inside the host's, lies at least two deep.
int depthAt (unsigned long window, int x, int y);

// Moves the pointer to (x, y) of the given window, then presses and releases
// the first button on the deepest window under that point. False when there
// is no display.
bool clickAt (unsigned long window, int x, int y);
} // namespace x11_click
