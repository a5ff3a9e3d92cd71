/* Small X11 helper for the end-to-end script, for the two things that
 * xdotool cannot do without a window manager:
 *
 *   x11probe close WINDOW    asks WINDOW to close the way a window manager's
 *                            close button does: a WM_PROTOCOLS client message
 *                            carrying WM_DELETE_WINDOW. Fails when the window
 *                            does not take part in that protocol.
 *   x11probe pixels WINDOW   reads the window's pixels back and prints
 *                            "WIDTHxHEIGHT nonblack=N" followed, when N > 0,
 *                            by " first=X,Y rgb=R,G,B" for the first pixel that
 *                            is not (0,0,0).
 *   x11probe region WINDOW X Y W H
 *                            the same count over a rectangle of the window
 *                            (X, Y from the top left), as "nonblack=N
 *                            foreign=M", M counting the pixels that are
 *                            neither the scene's greens nor its light edges
 *                            (widgets, pictures, the gun sight)
 *   x11probe shot WINDOW FILE
 *                            writes the window's pixels to FILE as a PPM
 *
 * WINDOW is a decimal or 0x-prefixed window id, or "root" for the root
 * window of the default screen; the display comes from $DISPLAY. Exit status 0 on success, 1 on any failure (with a message on
 * stderr). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failed;

static int onXError(Display* dpy, XErrorEvent* ev)
{
    char text[256];
    XGetErrorText(dpy, ev->error_code, text, sizeof text);
    fprintf(stderr, "x11probe: X error: %s (request %d)\n", text, ev->request_code);
    failed = 1;
    return 0;
}

static int speaksDeleteWindow(Display* dpy, Window win, Atom deleteWindow)
{
    Atom* protocols = NULL;
    int count = 0, found = 0;
    if (!XGetWMProtocols(dpy, win, &protocols, &count))
        return 0;
    for (int i = 0; i < count; ++i)
        if (protocols[i] == deleteWindow)
            found = 1;
    XFree(protocols);
    return found;
}

static int closeWindow(Display* dpy, Window win)
{
    Atom wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    if (!speaksDeleteWindow(dpy, win, deleteWindow)) {
        fprintf(stderr, "x11probe: window 0x%lx does not list WM_DELETE_WINDOW in WM_PROTOCOLS\n", win);
        return 1;
    }
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = wmProtocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)deleteWindow;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XSync(dpy, False);
    return failed;
}

static int countPixels(Display* dpy, Window win)
{
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, win, &attr) || failed) {
        fprintf(stderr, "x11probe: no attributes for window 0x%lx\n", win);
        return 1;
    }
    XImage* img = XGetImage(dpy, win, 0, 0, (unsigned)attr.width, (unsigned)attr.height, AllPlanes, ZPixmap);
    XSync(dpy, False);
    if (!img || failed) {
        fprintf(stderr, "x11probe: could not read the pixels of window 0x%lx\n", win);
        return 1;
    }
    long nonBlack = 0;
    int fx = -1, fy = -1;
    unsigned long fp = 0;
    for (int y = 0; y < attr.height; ++y)
        for (int x = 0; x < attr.width; ++x) {
            unsigned long p = XGetPixel(img, x, y) & (img->red_mask | img->green_mask | img->blue_mask);
            if (p != 0) {
                if (nonBlack++ == 0) {
                    fx = x;
                    fy = y;
                    fp = p;
                }
            }
        }
    printf("%dx%d nonblack=%ld", attr.width, attr.height, nonBlack);
    if (nonBlack > 0) {
        /* Scale each channel to 0..255 whatever the visual's masks are. */
        unsigned long masks[3] = {img->red_mask, img->green_mask, img->blue_mask};
        int rgb[3];
        for (int c = 0; c < 3; ++c) {
            unsigned long m = masks[c], v = fp & m;
            while (m && !(m & 1)) {
                m >>= 1;
                v >>= 1;
            }
            rgb[c] = m ? (int)(v * 255 / m) : 0;
        }
        printf(" first=%d,%d rgb=%d,%d,%d", fx, fy, rgb[0], rgb[1], rgb[2]);
    }
    printf("\n");
    XDestroyImage(img);
    return 0;
}

/* Channel c (0 red, 1 green, 2 blue) of pixel p scaled to 0..255. */
static int channel(const XImage* img, unsigned long p, int c)
{
    unsigned long m = c == 0 ? img->red_mask : c == 1 ? img->green_mask : img->blue_mask, v = p & m;
    while (m && !(m & 1)) {
        m >>= 1;
        v >>= 1;
    }
    return m ? (int)(v * 255 / m) : 0;
}

static XImage* grab(Display* dpy, Window win, int* w, int* h)
{
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, win, &attr) || failed)
        return NULL;
    XImage* img = XGetImage(dpy, win, 0, 0, (unsigned)attr.width, (unsigned)attr.height, AllPlanes, ZPixmap);
    XSync(dpy, False);
    if (failed)
        return NULL;
    *w = attr.width;
    *h = attr.height;
    return img;
}

static int countRegion(Display* dpy, Window win, int x0, int y0, int rw, int rh)
{
    int w, h;
    XImage* img = grab(dpy, win, &w, &h);
    if (!img) {
        fprintf(stderr, "x11probe: could not read the pixels of window 0x%lx\n", win);
        return 1;
    }
    long nonBlack = 0, foreign = 0;
    for (int y = y0; y < y0 + rh && y < h; ++y)
        for (int x = x0; x < x0 + rw && x < w; ++x) {
            if (x < 0 || y < 0)
                continue;
            const unsigned long p = XGetPixel(img, x, y);
            const int r = channel(img, p, 0), g = channel(img, p, 1), b = channel(img, p, 2);
            if (r || g || b)
                ++nonBlack;
            const int green = r == 0 && b == 0;
            /* Edges mix (0.8, 1, 0.8) into the green: always greener than red
             * by a fifth, which greys and whites are not. */
            const int edge = abs(r - b) <= 12 && g - r >= 40;
            if (!green && !edge)
                ++foreign;
        }
    printf("nonblack=%ld foreign=%ld\n", nonBlack, foreign);
    XDestroyImage(img);
    return 0;
}

static int writeShot(Display* dpy, Window win, const char* path)
{
    int w, h;
    XImage* img = grab(dpy, win, &w, &h);
    FILE* f = img ? fopen(path, "wb") : NULL;
    if (!f) {
        fprintf(stderr, "x11probe: could not take a picture of window 0x%lx into %s\n", win, path);
        if (img)
            XDestroyImage(img);
        return 1;
    }
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const unsigned char rgb[3] = {(unsigned char)channel(img, p, 0), (unsigned char)channel(img, p, 1),
                                          (unsigned char)channel(img, p, 2)};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
    XDestroyImage(img);
    return 0;
}

int main(int argc, char** argv)
{
    const int close = argc == 3 && strcmp(argv[1], "close") == 0;
    const int pixels = argc == 3 && strcmp(argv[1], "pixels") == 0;
    const int region = argc == 7 && strcmp(argv[1], "region") == 0;
    const int shot = argc == 4 && strcmp(argv[1], "shot") == 0;
    if (!close && !pixels && !region && !shot) {
        fprintf(stderr, "usage: x11probe close|pixels WINDOW | region WINDOW X Y W H | shot WINDOW FILE\n");
        return 1;
    }
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "x11probe: cannot open display '%s'\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return 1;
    }
    Window win = 0;
    if (strcmp(argv[2], "root") == 0) {
        win = DefaultRootWindow(dpy);
    } else {
        char* end = NULL;
        win = (Window)strtoul(argv[2], &end, 0);
        if (!end || *end || win == 0) {
            fprintf(stderr, "x11probe: bad window id '%s'\n", argv[2]);
            XCloseDisplay(dpy);
            return 1;
        }
    }
    XSetErrorHandler(onXError);
    int rc = close    ? closeWindow(dpy, win)
             : pixels ? countPixels(dpy, win)
             : region ? countRegion(dpy, win, atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]))
                      : writeShot(dpy, win, argv[3]);
    XCloseDisplay(dpy);
    return rc;
}
