// Test helper: asks an X window to close, as a window manager's close button
// does (a WM_DELETE_WINDOW message), without killing its program.
//   window_close WINDOW-ID
// Exit status 0: the request was sent; 2: it could not be.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "window_close: cannot open the X display\n");
        return 2;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(std::strtoul(argv[1], nullptr, 0));
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e) != 0;
    XSync(dpy, False);
    XCloseDisplay(dpy);
    if (!sent) std::fprintf(stderr, "window_close: cannot send to window %s\n", argv[1]);
    return sent ? 0 : 2;
}
