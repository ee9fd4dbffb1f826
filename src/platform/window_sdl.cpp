#include "platform/window_sdl.h"

#define SDL_MAIN_HANDLED
#include <time.h>
#include <unistd.h>

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/console.h"
#include "platform/keymap_sdl.h"
#include "platform/terminal_mode.h"
#include "platform/text_cp437.h"

namespace {

// kbhit runs once per training step: every CALLS_PER_LOOK calls it reads the
// coarse clock, and at most every FRAME_NS it takes the window's events and
// repaints when the picture changed. Where a repaint is dear (no graphics
// card, a virtual display) repaints during training are spaced out so that
// they take at most one part in PRESENT_SHARE of the time.
constexpr unsigned CALLS_PER_LOOK = 64;
constexpr int64_t FRAME_NS = 16'000'000;
constexpr int64_t PRESENT_SHARE = 40;
// A blocking wait still wakes now and then, so the picture is repainted even
// if the system drops an expose event.
constexpr int WAIT_MS = 250;

int64_t now_ns(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
int64_t coarse_now_ns() { return now_ns(CLOCK_MONOTONIC_COARSE); }

// Video off, and SDL wholly shut down when nothing else of it is in use, so
// that what it set up on the side (its desktop-bus connection) goes too.
void stop_video() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

struct SdlWindow {
    explicit SdlWindow(Graphics& screen) : g(screen) {}
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow() { close(); }

    void close() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        texture = nullptr, renderer = nullptr, window = nullptr;
        if (video_on) stop_video();
        video_on = false;
    }

    Graphics& g;
    bool video_on = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::string at_stake;  // what closing the window loses
    uint32_t shown_changes = 0;
    bool stale = true;            // the window needs a repaint whatever the screen did
    int64_t present_cost_ns = 0;  // how long the last repaint took
    int64_t last_present_ns = 0;  // when it was done (coarse clock)
    std::deque<int> codes;
};

// Where the picture goes in the window, the rest black: centred, at the
// largest whole scale that fits, or scaled down to fit whole (never cropped)
// in a window smaller than the picture.
SDL_Rect picture_rect(SDL_Renderer* renderer) {
    int ow = SCREEN_WIDTH, oh = SCREEN_HEIGHT;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    int pw = 0, ph = 0;
    fit_picture(ow, oh, pw, ph);
    return SDL_Rect{(ow - pw) / 2, (oh - ph) / 2, pw, ph};
}

void present(SdlWindow& w) {
    const int64_t start = now_ns(CLOCK_MONOTONIC);
    void* pixels;
    int pitch;
    if (SDL_LockTexture(w.texture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(pixels) + y * pitch);
            for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = 0xFF000000u | PALETTE_RGB[w.g.pixel[y][x] & 15];
        }
        SDL_UnlockTexture(w.texture);
    }
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    const SDL_Rect where = picture_rect(w.renderer);
    // Whole-number scaling keeps every pixel crisp; a window too small for
    // the picture shrinks it smoothly, so that no line simply vanishes.
    SDL_SetTextureScaleMode(w.texture, where.w < SCREEN_WIDTH ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &where);
    SDL_RenderPresent(w.renderer);
    w.shown_changes = w.g.changes;
    w.stale = false;
    w.present_cost_ns = now_ns(CLOCK_MONOTONIC) - start;
    w.last_present_ns = coarse_now_ns();
}

void present_if_needed(SdlWindow& w) {
    if (w.stale || w.shown_changes != w.g.changes) present(w);
}

// Closing the window (or Ctrl-C while training polls the keys) ends the
// program as an interrupt does in a terminal: nothing more is written. A
// closed window says what it cost, as nothing else would.
[[noreturn]] void end_like_interrupt(SdlWindow& w, bool closed) {
    if (closed && !w.at_stake.empty()) say("The window was closed; " + w.at_stake + "\n");
    w.close();
    SDL_Quit();
    terminal_restore();
    std::fflush(nullptr);
    _exit(130);
}

void take_event(SdlWindow& w, const SDL_Event& e, bool polling) {
    switch (e.type) {
    case SDL_QUIT:
        end_like_interrupt(w, true);
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) end_like_interrupt(w, true);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
            w.stale = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        w.stale = true;
        break;
    case SDL_KEYDOWN: {
        ConsoleKey k = console_key(e.key.keysym.sym, e.key.keysym.mod);
        if (polling && k.count == 1 && k.code[0] == key::ctrl_c) end_like_interrupt(w, false);
        for (int i = 0; i < k.count; ++i) w.codes.push_back(k.code[i]);
        break;
    }
    case SDL_TEXTINPUT:
        text_codes(e.text.text, w.codes);
        break;
    default:
        break;
    }
}

class WindowKeys : public KeySource {
public:
    explicit WindowKeys(std::shared_ptr<SdlWindow> w) : w_(std::move(w)) {}

    bool kbhit() override {
        SdlWindow& w = *w_;
        if (!w.codes.empty()) return true;
        if (++calls_ < CALLS_PER_LOOK) return false;
        calls_ = 0;
        int64_t now = coarse_now_ns();
        if (now - last_frame_ < FRAME_NS) return false;
        last_frame_ = now;
        SDL_Event e;
        while (SDL_PollEvent(&e)) take_event(w, e, true);
        if (w.stale || (w.shown_changes != w.g.changes && now - w.last_present_ns >= PRESENT_SHARE * w.present_cost_ns))
            present(w);
        return !w.codes.empty();
    }

    int getch() override {
        SdlWindow& w = *w_;
        present_if_needed(w);
        while (w.codes.empty()) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, WAIT_MS)) {
                take_event(w, e, false);
                while (SDL_PollEvent(&e)) take_event(w, e, false);
            }
            present_if_needed(w);
        }
        int c = w.codes.front();
        w.codes.pop_front();
        last_was_zero_ = c == 0;
        return c;
    }

    bool buffered() const override { return last_was_zero_ && !w_->codes.empty(); }
    void set_at_stake(const std::string& what) override { w_->at_stake = what; }

private:
    std::shared_ptr<SdlWindow> w_;
    unsigned calls_ = 0;
    int64_t last_frame_ = 0;
    bool last_was_zero_ = false;
};

bool is_desktop_driver(const char* driver) {
    if (!driver) return false;
    // Test drivers show nothing, and the console's direct-rendering driver
    // would take over the whole screen: neither counts as a desktop.
    for (const char* other : {"dummy", "offscreen", "KMSDRM", "evdev"})
        if (SDL_strcasecmp(driver, other) == 0) return false;
    return true;
}

void quiet_sdl() {
    // Ctrl-C in the starting terminal keeps its usual effect.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

// Starts SDL's video on the driver named (nullptr: as SDL_VIDEODRIVER says).
// A failed start shuts SDL down again unless something else of it is in use.
bool init_video(const char* driver, std::string& error) {
    quiet_sdl();
    if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!ok) error = SDL_GetError();
    if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    if (!ok && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    return ok;
}

// SDL falls back on its off-screen driver when no desktop answers, which
// would leave the program waiting for keys in a window nobody sees. Unless a
// driver is asked for by name (SDL_VIDEODRIVER), only desktop drivers are
// tried, and their reasons are reported when none starts.
bool start_desktop_video(std::string& reason) {
    std::string error;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (init_video(nullptr, error)) return true;
        reason = std::string("no window display (") + asked + "): " + error;
        return false;
    }
    std::string why;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (!is_desktop_driver(driver)) continue;
        std::string failure;
        // Drivers whose desktop is plainly not there are not even tried: the
        // reason is clearer, and their libraries print nothing of their own.
        const char* desktop = SDL_strcasecmp(driver, "x11") == 0       ? "DISPLAY"
                              : SDL_strcasecmp(driver, "wayland") == 0 ? "WAYLAND_DISPLAY"
                                                                       : nullptr;
        const char* where = desktop ? SDL_getenv(desktop) : nullptr;
        if (desktop && !(where && *where)) {
            failure = std::string(desktop) + " is not set";
        } else {
            if (init_video(driver, error)) return true;
            failure = (where ? std::string("can't reach ") + where + ", " : std::string()) + error;
        }
        why += std::string(why.empty() ? "" : "; ") + driver + ": " + failure;
    }
    reason = "no window display: " + (why.empty() ? std::string("this SDL has no desktop video driver") : why);
    return false;
}

}  // namespace

int default_window_scale(int desktop_w, int desktop_h) {
    int by_w = desktop_w * 85 / 100 / SCREEN_WIDTH, by_h = desktop_h * 85 / 100 / SCREEN_HEIGHT;
    int s = by_w < by_h ? by_w : by_h;
    return s < 1 ? 1 : s;
}

void fit_picture(int window_w, int window_h, int& picture_w, int& picture_h) {
    const int by_w = window_w / SCREEN_WIDTH, by_h = window_h / SCREEN_HEIGHT;
    const int scale = by_w < by_h ? by_w : by_h;
    if (scale >= 1) {
        picture_w = SCREEN_WIDTH * scale, picture_h = SCREEN_HEIGHT * scale;
        return;
    }
    // The side that limits the picture fills the window; the other keeps the aspect.
    if (long(window_w) * SCREEN_HEIGHT <= long(window_h) * SCREEN_WIDTH) {
        picture_w = window_w;
        picture_h = int(long(window_w) * SCREEN_HEIGHT / SCREEN_WIDTH);
    } else {
        picture_h = window_h;
        picture_w = int(long(window_h) * SCREEN_WIDTH / SCREEN_HEIGHT);
    }
    if (picture_w < 1) picture_w = 1;
    if (picture_h < 1) picture_h = 1;
}

void default_window_size(int desktop_w, int desktop_h, int& window_w, int& window_h) {
    const int scale = default_window_scale(desktop_w, desktop_h);
    window_w = SCREEN_WIDTH * scale, window_h = SCREEN_HEIGHT * scale;
    if (desktop_w > 0 && desktop_h > 0 && (window_w > desktop_w || window_h > desktop_h))
        fit_picture(desktop_w, desktop_h, window_w, window_h);
}

bool sdl_window_available() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked && !is_desktop_driver(asked)) return false;
    std::string reason;
    if (!start_desktop_video(reason)) return false;
    bool ok = SDL_GetNumVideoDisplays() > 0;
    stop_video();
    return ok;
}

bool open_sdl_window(Graphics& g, OpenedDisplay& out, std::string& reason) {
    auto w = std::make_shared<SdlWindow>(g);
    auto failed = [&](const char* what) {
        reason = std::string(what) + ": " + SDL_GetError();
        w->close();
        return false;
    };
    if (!start_desktop_video(reason)) return false;
    w->video_on = true;

    SDL_Rect desk{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    if (SDL_GetDisplayUsableBounds(0, &desk) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desk.w = mode.w, desk.h = mode.h;
    }
    int window_w = 0, window_h = 0;
    default_window_size(desk.w, desk.h, window_w, window_h);
    w->window = SDL_CreateWindow("morvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_w, window_h,
                                 SDL_WINDOW_RESIZABLE);
    if (!w->window) return failed("can't open a window");
    SDL_SetWindowMinimumSize(w->window, SCREEN_WIDTH / 4, SCREEN_HEIGHT / 4);
    w->renderer = SDL_CreateRenderer(w->window, -1, 0);
    if (!w->renderer) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    if (!w->renderer) return failed("can't draw in the window");
    w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                   SCREEN_HEIGHT);
    if (!w->texture) return failed("can't draw in the window");
    SDL_StartTextInput();
    present(*w);

    out.keys = std::make_unique<WindowKeys>(w);
    out.backend = w;
    return true;
}
