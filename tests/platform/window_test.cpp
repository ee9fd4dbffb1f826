// The window backend on SDL's dummy video driver: the picture it shows
// and the keys it hands on, without a desktop.
#include <gtest/gtest.h>

#if MORVANE_HAVE_SDL

#include <stdlib.h>

#include <SDL.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_backend.h"
#include "platform/window_sdl.h"

namespace {

// SDL's dummy video driver: a window with no desktop behind it.
void use_dummy_driver() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
}

class DummyVideoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        use_dummy_driver();
        g = std::make_unique<Graphics>();
        initscreen(*g);
        std::string reason;
        ASSERT_TRUE(open_display("window", *g, opened, reason)) << reason;
        // The backend's window is the only one open.
        for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        opened.keys.reset();
        opened.backend.reset();
    }
    void push_key(SDL_Keycode sym, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void push_text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window);
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    bool kbhit_soon() {
        for (long i = 0; i < 400'000'000; ++i)
            if (opened.keys->kbhit()) return true;
        return false;
    }
    // What the window shows now, one 0xRRGGBB per window pixel.
    std::vector<uint32_t> shown(int& w, int& h) {
        SDL_Renderer* r = SDL_GetRenderer(window);
        SDL_GetRendererOutputSize(r, &w, &h);
        // Read the whole window, letterbox included.
        std::vector<uint32_t> px(size_t(w) * h);
        EXPECT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, px.data(), w * 4), 0) << SDL_GetError();
        for (auto& p : px) p &= 0xFFFFFF;
        return px;
    }
    // Checks that the window holds the screen at a whole scale, centred, black around.
    void expect_window_shows_screen(int scale) {
        int w, h;
        std::vector<uint32_t> px = shown(w, h);
        int ox = (w - SCREEN_WIDTH * scale) / 2, oy = (h - SCREEN_HEIGHT * scale) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sx = x - ox, sy = y - oy;
                bool inside = sx >= 0 && sy >= 0 && sx < SCREEN_WIDTH * scale && sy < SCREEN_HEIGHT * scale;
                uint32_t want = inside ? PALETTE_RGB[g->pixel[sy / scale][sx / scale]] : 0;
                ASSERT_EQ(px[size_t(y) * w + x], want) << x << "," << y << " of " << w << "x" << h;
            }
    }

    std::unique_ptr<Graphics> g;
    OpenedDisplay opened;
    SDL_Window* window = nullptr;
};

TEST(WindowScale, LargestWholeFactorWithinMostOfTheDesktop) {
    struct Case {
        int w, h, scale;
    } cases[] = {{1920, 1200, 2}, {1920, 1080, 1}, {1280, 1024, 1}, {3840, 2160, 3},
                 {2560, 1600, 2}, {800, 600, 1},   {640, 480, 1},   {0, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(default_window_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

TEST(WindowScale, PictureFitsWholeAtAWholeScaleOrScaledDown) {
    struct Case {
        int w, h, pw, ph;
    } cases[] = {{640, 480, 640, 480}, {1000, 800, 640, 480}, {1500, 1100, 1280, 960}, {639, 480, 639, 479},
                 {640, 479, 638, 479}, {320, 200, 266, 200},  {400, 600, 400, 300},    {1, 1, 1, 1}};
    for (const Case& c : cases) {
        int pw = 0, ph = 0;
        fit_picture(c.w, c.h, pw, ph);
        EXPECT_EQ(pw, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(ph, c.ph) << c.w << "x" << c.h;
    }
}

TEST(WindowScale, OpensWholeOnADesktopSmallerThanTheScreen) {
    struct Case {
        int w, h, ww, wh;
    } cases[] = {{1920, 1200, 1280, 960}, {800, 600, 640, 480}, {640, 480, 640, 480},
                 {560, 400, 533, 400},    {640, 400, 533, 400}, {0, 0, 640, 480}};
    for (const Case& c : cases) {
        int ww = 0, wh = 0;
        default_window_size(c.w, c.h, ww, wh);
        EXPECT_EQ(ww, c.ww) << c.w << "x" << c.h;
        EXPECT_EQ(wh, c.wh) << c.w << "x" << c.h;
    }
}

TEST_F(DummyVideoWindow, IsNoDesktopForWindowAvailable) { EXPECT_FALSE(window_available()); }

TEST_F(DummyVideoWindow, OpensAtTheDefaultScale) {
    int w, h;
    SDL_GetWindowSize(window, &w, &h);
    SDL_Rect desk;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &desk), 0);
    int ww = 0, wh = 0;
    default_window_size(desk.w, desk.h, ww, wh);
    EXPECT_EQ(w, ww);
    EXPECT_EQ(h, wh);
}

TEST_F(DummyVideoWindow, KeysBecomeConsoleCodes) {
    push_key(SDLK_RIGHT);
    push_text("E");
    push_key(SDLK_q, KMOD_LCTRL);
    push_key(SDLK_ESCAPE);
    push_text("\xc3\xb1");
    push_key(SDLK_c, KMOD_LCTRL);  // in a blocking read Ctrl-C is only a key
    std::vector<int> got;
    std::vector<bool> held;
    for (int i = 0; i < 7; ++i) {
        got.push_back(opened.keys->getch());
        held.push_back(opened.keys->buffered());
    }
    EXPECT_EQ(got, (std::vector<int>{key::extended, key::right, 'E', key::ctrl_q, key::esc, 0xA4, 3}));
    EXPECT_EQ(held, (std::vector<bool>{true, false, false, false, false, false, false}));
}

TEST_F(DummyVideoWindow, KbhitSeesKeysAndKeepsThemWaiting) {
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(opened.keys->kbhit());
    push_text("e");
    EXPECT_TRUE(kbhit_soon());
    EXPECT_TRUE(opened.keys->kbhit());
    EXPECT_EQ(opened.keys->getch(), 'e');
}

TEST_F(DummyVideoWindow, ShowsTheScreenInThePaletteColours) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) g->pixel[y][x] = uint8_t((x / 3 + y) % 16);
    setfillstyle(*g, 1, 14);
    bar(*g, 0, 0, 9, 9);  // moves g.changes, so the next look repaints
    push_text("x");
    ASSERT_TRUE(kbhit_soon());
    expect_window_shows_screen(1);
}

TEST_F(DummyVideoWindow, ResizedWindowKeepsWholeScaleAndAspect) {
    SDL_SetWindowSize(window, 1500, 1000);
    setfillstyle(*g, 1, 4);
    bar(*g, 100, 100, 300, 200);
    setcolor(*g, 11);
    outtextxy(*g, 101, 101, "morvane");
    push_key(SDLK_HOME);
    ASSERT_EQ(opened.keys->getch(), 0);  // a blocking read repaints first
    ASSERT_EQ(opened.keys->getch(), key::home);
    expect_window_shows_screen(2);
}

TEST_F(DummyVideoWindow, WindowSmallerThanTheScreenShowsItWholeScaledDown) {
    // A blue screen with a block of its own colour in each corner: all four
    // must show, each in its corner of the picture, black around the picture.
    setfillstyle(*g, 1, 1);
    bar(*g, 0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    const int B = 40;
    struct Corner {
        int x, y, colour;
    } corners[] = {
        {0, 0, 14}, {SCREEN_WIDTH - B, 0, 10}, {0, SCREEN_HEIGHT - B, 12}, {SCREEN_WIDTH - B, SCREEN_HEIGHT - B, 13}};
    for (const Corner& c : corners) {
        setfillstyle(*g, 1, int16_t(c.colour));
        bar(*g, int16_t(c.x), int16_t(c.y), int16_t(c.x + B - 1), int16_t(c.y + B - 1));
    }
    SDL_SetWindowSize(window, 400, 240);
    push_key(SDLK_HOME);
    ASSERT_EQ(opened.keys->getch(), 0);  // a blocking read repaints first
    ASSERT_EQ(opened.keys->getch(), 71);
    int w, h;
    const std::vector<uint32_t> px = shown(w, h);
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 240);
    // 320 x 240 at x 40.
    const int ox = 40, pw = 320;
    const double f = double(pw) / SCREEN_WIDTH;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= ox && x < ox + pw) continue;
            ASSERT_EQ(px[size_t(y) * w + x], 0u) << x << "," << y;
        }
    const auto at = [&](double sx, double sy) { return px[size_t(int(sy * f)) * w + size_t(ox + int(sx * f))]; };
    for (const Corner& c : corners) EXPECT_EQ(at(c.x + B / 2.0, c.y + B / 2.0), PALETTE_RGB[c.colour]) << c.colour;
    EXPECT_EQ(at(SCREEN_WIDTH / 2.0, SCREEN_HEIGHT / 2.0), PALETTE_RGB[1]);
    // The picture reaches the window's top and bottom rows: nothing cropped.
    EXPECT_EQ(px[size_t(0) * w + ox + 5], PALETTE_RGB[14]);
    EXPECT_EQ(px[size_t(h - 1) * w + ox + 5], PALETTE_RGB[12]);
}

// In a death test's child: a window on SDL's dummy driver that has been sent
// the event e, then read through f(keys). The child must end from within f.
template <class Read>
void window_given(SDL_Event e, Read f) {
    use_dummy_driver();
    auto g = std::make_unique<Graphics>();
    OpenedDisplay d;
    std::string reason;
    if (!open_display("window", *g, d, reason)) exit(2);
    SDL_PushEvent(&e);
    f(*d.keys);
    exit(3);
}

TEST_F(DummyVideoWindow, ClosingTheWindowEndsLikeAnInterrupt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SDL_Event e{};
    e.type = SDL_QUIT;
    EXPECT_EXIT(window_given(e, [](KeySource& keys) { keys.getch(); }), testing::ExitedWithCode(130), "^$");
    // With something at stake the one line says what was lost; cleared, nothing.
    EXPECT_EXIT(
        window_given(e,
                     [](KeySource& keys) {
                         keys.set_at_stake("the files of run 2 (r.results, r.weights, r.dead) were not written");
                         keys.getch();
                     }),
        testing::ExitedWithCode(130),
        "^The window was closed; the files of run 2 \\(r\\.results, r\\.weights, r\\.dead\\) were not written\n$");
    EXPECT_EXIT(window_given(e,
                             [](KeySource& keys) {
                                 keys.set_at_stake("the files of run 1 (a, b, c) were not written");
                                 keys.set_at_stake("");
                                 keys.getch();
                             }),
                testing::ExitedWithCode(130), "^$");
}

TEST_F(DummyVideoWindow, CtrlCWhileTrainingPollsEndsLikeAnInterrupt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_c;
    e.key.keysym.mod = KMOD_LCTRL;
    // Like Ctrl-C in a terminal: no line, whatever is at stake.
    EXPECT_EXIT(window_given(e,
                             [](KeySource& keys) {
                                 keys.set_at_stake("the files of run 1 (a, b, c) were not written");
                                 for (long i = 0; i < 4'000'000'000L; ++i) keys.kbhit();
                             }),
                testing::ExitedWithCode(130), "^$");
}

// For the tests that point SDL at an X display that is not there: with no
// session bus given, libdbus would try to launch one for that display (and
// keeps a buffer of the attempt for ever).
void no_session_bus() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1); }

TEST(WindowDisplay, UnknownNameIsRefusedWithAReason) {
    Graphics* g = new Graphics;
    OpenedDisplay d;
    std::string reason;
    EXPECT_FALSE(open_display("vga", *g, d, reason));
    EXPECT_NE(reason.find("vga"), std::string::npos);
    EXPECT_TRUE(open_display("headless", *g, d, reason));
    EXPECT_NE(d.keys, nullptr);
    delete g;
}

TEST(WindowDisplay, FailsWithSdlsReasonWithoutADisplay) {
    no_session_bus();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const char* old = getenv("DISPLAY");
    std::string saved = old ? old : "";
    setenv("DISPLAY", ":987", 1);  // no X server there
    auto g = std::make_unique<Graphics>();
    OpenedDisplay d;
    std::string reason;
    EXPECT_FALSE(open_display("window", *g, d, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), std::string::npos);
    EXPECT_FALSE(window_available());
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
}

TEST(WindowDisplay, NeverFallsBackOnAnInvisibleWindow) {
    // No desktop reachable and no driver asked for: SDL on its own would
    // pick its off-screen driver and the program would wait on a window
    // nobody sees.
    no_session_bus();
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", ":987", 1);
    unsetenv("WAYLAND_DISPLAY");
    auto g = std::make_unique<Graphics>();
    OpenedDisplay d;
    std::string reason;
    EXPECT_FALSE(open_display("window", *g, d, reason));
    EXPECT_EQ(reason.rfind("no window display: ", 0), 0u) << reason;
    EXPECT_NE(reason.find("x11"), std::string::npos) << reason;
    EXPECT_FALSE(window_available());
}

}  // namespace

#endif
