/*
 * Finds the deepest window under a point in an X11 window tree and clicks it, using Xlib functions
 * looked up at run time. The public functions share one connection, created by the first call to
 * x11(), and give up early when its display is null. descend walks down from the given window and
 * converts the point to each child's coordinates on the way; clickAt then moves the pointer there
 * and sends a press followed by a release.
 */
#include "X11Click.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

// libX11 is opened at run time, as JUCE itself does, so the test program
// needs no link to it.
namespace
{
struct X11
{
    // display doubles as the success flag: a missing library, a missing symbol or a refused
    // connection leaves it null, so callers test nothing else before using the function pointers.
    X11()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        bind (openDisplay, "XOpenDisplay");
        bind (queryTree, "XQueryTree");
        bind (getGeometry, "XGetGeometry");
        bind (free, "XFree");
        bind (warpPointer, "XWarpPointer");
        bind (sendEvent, "XSendEvent");
        bind (sync, "XSync");
        bind (getAttributes, "XGetWindowAttributes");
        bind (setErrorHandler, "XSetErrorHandler");

        if (openDisplay != nullptr && queryTree != nullptr && getGeometry != nullptr && free != nullptr
            && warpPointer != nullptr && sendEvent != nullptr && sync != nullptr && getAttributes != nullptr
            && setErrorHandler != nullptr)
            display = openDisplay (nullptr);
    }

    template <typename Function>
    void bind (Function& function, const char* name)
    {
        // The cast takes its type from the member passed in and nothing verifies it against the
        // library, so the pointer types declared below must match Xlib's own. A missing symbol
        // gives null.
        function = reinterpret_cast<Function> (dlsym (library, name));
    }

    // The children of a window, last (topmost) first.
    template <typename Visit>
    void forEachChild (Window window, Visit&& visit)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (queryTree (display, window, &root, &parent, &children, &count) == 0)
            return;

        // The visitor returns true to stop the walk. Counting from count down to 1 and indexing
        // with i - 1 keeps the unsigned counter from wrapping when there are no children.
        for (unsigned int i = count; i > 0; --i)
            if (visit (children[i - 1]))
                break;

        // Xlib allocated the list, so it is released with XFree, bound to the member named free,
        // not with the C library's function.
        if (children != nullptr)
            free (children);
    }

    // Takes the point in the parent's coordinates, the system in which XGetGeometry reports a
    // child's position. left and top are written only when both queries succeed.
    bool contains (Window window, int x, int y, int& left, int& top)
    {
        XWindowAttributes attributes {};

        if (getAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;

        Window root = 0;
        int wx = 0, wy = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        if (getGeometry (display, window, &root, &wx, &wy, &width, &height, &border, &depth) == 0)
            return false;

        left = wx;
        top = wy;
        // The right and bottom edges are exclusive: a child at 10 with width 100 covers 10 to 109.
        return x >= wx && y >= wy && x < wx + (int) width && y < wy + (int) height;
    }

    void* library = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Status (*getGeometry) (Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*) = nullptr;
    int (*free) (void*) = nullptr;
    int (*warpPointer) (Display*, Window, Window, int, int, unsigned int, unsigned int, int, int) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    Status (*getAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;

    // The deepest viewable window under (x, y) of a window, with the point in
    // its coordinates, and how deep it lies.
    int descend (Window& target, int& x, int& y)
    {
        int depth = 0;

        // Each pass goes down one level and the loop ends when no child covers the point. For
        // example, (50, 40) over a child at (10, 20) becomes (40, 20) with depth 1, and the next
        // pass searches that child.
        for (bool descended = true; descended;)
        {
            descended = false;
            forEachChild (target, [&] (Window child)
            {
                int left = 0, top = 0;

                if (! contains (child, x, y, left, top))
                    return false;

                target = child;
                x -= left;
                y -= top;
                ++depth;
                // Sets the flag for another pass and returns true, which keeps lower siblings from
                // being tested against the point already converted.
                return descended = true;
            });
        }

        return depth;
    }
};

X11& x11()
{
    // Built once, on first use; a failed connection is not tried again.
    static X11 instance;
    return instance;
}

void sendButton (X11& x, Window target, int type, int localX, int localY)
{
    XEvent event {};
    event.xbutton.type = type;
    event.xbutton.display = x.display;
    event.xbutton.window = target;
    event.xbutton.root = DefaultRootWindow (x.display);
    event.xbutton.x = localX;
    event.xbutton.y = localY;
    event.xbutton.button = Button1;
    // X reports the buttons held just before the event: none for a press, the first button for its
    // release.
    event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;

    x.sendEvent (x.display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    // Waits until the server has handled the request; False keeps events already queued.
    x.sync (x.display, False);
}
} // namespace

namespace x11_click
{
bool ignoreErrors()
{
    auto& xs = x11();

    if (xs.display == nullptr)
        return false;

    // Xlib has one error handler for the process, not one per display, so this also silences
    // errors on other connections made through the same library.
    xs.setErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    return true;
}

int depthAt (unsigned long window, int x, int y)
{
    auto& xs = x11();

    if (xs.display == nullptr)
        return 0;

    auto target = (Window) window;
    return xs.descend (target, x, y);
}

bool clickAt (unsigned long window, int x, int y)
{
    auto& xs = x11();

    if (xs.display == nullptr)
        return false;

    auto target = (Window) window;
    // target, x and y are local copies that descend rewrites, so the calls below use the deepest
    // window and the point within it.
    xs.descend (target, x, y);

    // With None as source the move is unconditional. It comes before the press, so the pointer is
    // already in place when the button event arrives.
    xs.warpPointer (xs.display, None, target, 0, 0, 0, 0, x, y);
    xs.sync (xs.display, False);
    sendButton (xs, target, ButtonPress, x, y);
    sendButton (xs, target, ButtonRelease, x, y);
    return true;
}
} // namespace x11_click
