// Test helper: grabs an X window and checks that it shows a 640 x 480 PNG
// exactly, at a whole scale, centred, with black around it.
//   window_compare WINDOW-ID FILE.png
// Exit status 0: the same picture; 1: different; 2: could not compare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <vector>

namespace {

// Has libpng convert whatever the file holds to 8-bit RGB, then packs each pixel as 0xRRGGBB, row
// by row from the top. On false, w, h and px are not set.
bool read_png(const char* path, int& w, int& h, std::vector<uint32_t>& px) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return false;
    w = int(image.width), h = int(image.height);
    px.resize(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint32_t(buf[3 * i]) << 16 | uint32_t(buf[3 * i + 1]) << 8 | buf[3 * i + 2];
    return true;
}

// The 8-bit value of one colour channel of an X pixel.
unsigned channel(unsigned long pixel, unsigned long mask) {
    // Without a set bit the loop below would never end.
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) mask >>= 1, ++shift;
    // The mask is now the channel's largest value, so v is stretched to 0..255: with mask 0xF800
    // the shift is 11 and the mask 31, and a v of 16 gives 16 * 255 / 31 = 131.
    unsigned long v = (pixel >> shift) & mask;
    return unsigned(v * 255 / mask);
}

// An X error (for one, grabbing a window that reaches off the screen) makes
// the grab fail instead of ending the program.
int x_error = 0;
int on_x_error(Display*, XErrorEvent* e) {
    x_error = e->error_code;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WINDOW-ID FILE.png\n", argv[0]);
        return 2;
    }
    Window win = Window(std::strtoul(argv[1], nullptr, 0));
    int pw, ph;
    std::vector<uint32_t> want;
    if (!read_png(argv[2], pw, ph, want) || pw != 640 || ph != 480) {
        std::fprintf(stderr, "window_compare: %s is no 640 x 480 PNG\n", argv[2]);
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "window_compare: cannot open the X display\n");
        return 2;
    }
    // Set before the first request that names the window: Xlib's default handler would exit with
    // status 1 on a bad ID, which here means a different picture.
    XSetErrorHandler(on_x_error);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, win, &attr) || attr.map_state != IsViewable) {
        std::fprintf(stderr, "window_compare: window %s is not shown\n", argv[1]);
        return 2;
    }
    const int w = attr.width, h = attr.height;
    XImage* img = XGetImage(dpy, win, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) {
        std::fprintf(stderr, "window_compare: cannot grab window %s (X error %d; is it wholly on the screen?)\n",
                     argv[1], x_error);
        return 2;
    }
    // The smaller whole factor, so that both sides fit: a 1500 x 1000 window gives min(2, 2) = 2,
    // and the offsets below are then 110 and 20.
    const int scale = std::min(w / 640, h / 480);
    if (scale < 1) {
        std::fprintf(stderr, "window_compare: window %dx%d is smaller than the screen\n", w, h);
        return 1;
    }
    const int ox = (w - 640 * scale) / 2, oy = (h - 480 * scale) / 2;
    long wrong = 0;
    int fx = -1, fy = -1;
    uint32_t fgot = 0, fwant = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            uint32_t got =
                channel(p, img->red_mask) << 16 | channel(p, img->green_mask) << 8 | channel(p, img->blue_mask);
            int sx = x - ox, sy = y - oy;
            // The signs are tested before any division, since -1 / 2 is 0 in C++ and a border
            // pixel would pass for the picture's first column.
            bool inside = sx >= 0 && sy >= 0 && sx < 640 * scale && sy < 480 * scale;
            // Each picture pixel covers scale x scale window pixels: at scale 2, sx 3 and sy 5
            // fall on picture pixel 1,2, which is want[1281].
            uint32_t expected = inside ? want[size_t(sy / scale) * 640 + size_t(sx / scale)] : 0;
            // Counts every mismatch, but keeps the place and colours of the first one only, in row
            // order.
            if (got != expected && wrong++ == 0) fx = x, fy = y, fgot = got, fwant = expected;
        }
    XDestroyImage(img);
    XCloseDisplay(dpy);
    std::printf("window %dx%d scale %d offset %d,%d: %ld pixels differ\n", w, h, scale, ox, oy, wrong);
    if (wrong)
        std::printf("first at window pixel %d,%d: %06X instead of %06X\n", fx, fy, unsigned(fgot), unsigned(fwant));
    return wrong ? 1 : 0;
}
