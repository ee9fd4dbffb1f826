/*
 * Feeds scripted keys to the control panel on an in-memory screen and checks its pixels, its saved
 * images and what closing leaves behind. Patterns supplies a small map with known values, and
 * RecordingKeys copies the screen whenever the panel asks for a key. expect_panel then compares
 * such a copy with the picture worked out from the same Patterns. Since a copy is taken before its
 * key is handed over, the effect of a key shows only in the next one, and the last copy shows the
 * state just before the closing Esc.
 */
#include "display/control_panel.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "display/progress_window.h"
#include "platform/image_block_count.h"
#include "platform/scripted_keys.h"
#include "screen_check.h"

namespace {

// Not a colour the checks expect from the panel or the map, so pixels nobody painted can be told
// from drawn ones.
constexpr int BG = 2;

// Keys for the panel that keep a copy of the screen at every read, so the
// picture the operator saw before each key can be checked after the panel
// has closed. After its codes it gives Esc.
class RecordingKeys : public KeySource {
public:
    RecordingKeys(Graphics& g, std::vector<int> codes) : g_(g), codes_(codes.begin(), codes.end()) {}
    // False once the codes run out, although getch still answers Esc then.
    bool kbhit() override { return !codes_.empty(); }
    bool buffered() const override { return false; }
    // The order matters: the copy is taken before after_read runs, so a hook that paints on the
    // screen never spoils the picture recorded at the same read, only what the panel must redraw
    // for the next one.
    int getch() override {
        frames.push_back(copy_screen(g_));
        blocks.push_back(live_image_blocks());
        if (after_read) after_read(g_);
        if (codes_.empty()) return key::esc;
        int c = codes_.front();
        codes_.pop_front();
        return c;
    }
    // Needs at least one read; on an empty frames, back() is undefined.
    const Graphics& last() const { return *frames.back(); }

    // frames[i] is the screen after i codes were handed over, so n codes and the closing Esc give
    // n + 1 frames.
    std::vector<std::unique_ptr<Graphics>> frames;
    // Saved images alive at each read, in step with frames.
    std::vector<long> blocks;
    std::function<void(Graphics&)> after_read;

private:
    Graphics& g_;
    std::deque<int> codes_;
};

// Patterns on a side-2 map: activation p + 0.5 and distance 10 + p + node,
// winner p mod 4; node 3 is dead. Rows are exactly as long as they must be,
// so a read past one is caught.
struct Patterns {
    int16_t n;
    std::vector<std::vector<float>> out2, euclidea;
    // Point into the rows of out2 and euclidea, so those rows must not be resized, and a copied
    // Patterns would still point at the original's data.
    std::vector<float*> out2_rows, euclidea_rows;
    std::vector<float> ganadoras, dead{0.0f, 0.0f, 0.0f, 1.0f};

    // Pattern 2, for example, has activations 2.5 at each node, distances 12, 13, 14, 15 and
    // winner 2. A count of 0 leaves the tables empty.
    explicit Patterns(int16_t count) : n(count) {
        for (int p = 0; p < n; ++p) {
            out2.emplace_back(4, float(p) + 0.5f);
            euclidea.push_back({10.0f + p, 11.0f + p, 12.0f + p, 13.0f + p});
            ganadoras.push_back(float(p % 4));
        }
        for (auto& r : out2) out2_rows.push_back(r.data());
        for (auto& r : euclidea) euclidea_rows.push_back(r.data());
    }
    void run(Graphics& g, KeySource& keys) {
        dibcontrol(g, keys, n, 2, out2_rows.data(), euclidea_rows.data(), ganadoras.data(), dead.data());
    }
};

// The label of a value used here (whole or half, not negative): two
// decimals below 10, one below 100, none from there on.
std::string label(float v) {
    char t[12];
    // Whole and half values print exactly, so printf's rounding cannot differ from the map's
    // labels, which cut digits off: 2.5 gives "2.50", 10.5 "10.5" and 12344.5 "12344".
    if (v >= 100)
        snprintf(t, sizeof t, "%d", int(v));
    else
        snprintf(t, sizeof t, "%.*f", v >= 10 ? 1 : 2, double(v));
    return t;
}

// Side 2 in the panel's area: window (272, 229)-(367, 339).
int cell_x(int node) { return 287 + 40 * (node % 2); }
// The first cell lies 15 right of and 30 below the window's corner, the next ones 40 further on:
// node 3 is at (327, 299).
int cell_y(int node) { return 259 + 40 * (node / 2); }

// The panel shows pattern `patron` (-1: none) with activations (numeros 0)
// or distances (1).
void expect_panel(const Graphics& f, const Patterns& d, int patron, int numeros) {
    // Shown counting from 1, so patron -1 is expected as "0".
    const std::string number = std::to_string(patron + 1);
    const int k = int(number.size());
    EXPECT_TRUE(has_text(f, 520, 35, number, 15)) << "number";
    EXPECT_TRUE(all_colour(f, 518, 33, 519, 43, 1)) << "number box";
    // Characters are 8 pixels wide, so the box grows with the number: one digit reaches x = 526,
    // five reach 558.
    EXPECT_TRUE(all_colour(f, 518, 33, 518 + 8 * k, 34, 1)) << "number box";
    EXPECT_TRUE(all_colour(f, 518, 43, 518 + 8 * k, 43, 1)) << "number box";
    // The rest of the field must be plain face, so no digit of a longer number drawn earlier may
    // remain.
    EXPECT_TRUE(all_colour(f, 520 + 8 * k, 33, 560, 43, 7)) << "number field";
    EXPECT_TRUE(has_text(f, 472, 65, "A", numeros == 0 ? 14 : 15));
    EXPECT_TRUE(has_text(f, 487, 65, "D", numeros == 1 ? 14 : 15));
    const int winner = patron >= 0 ? patron % 4 : -1;
    for (int node = 0; node < 4; ++node) {
        int x = cell_x(node), y = cell_y(node);
        // The winner comes before the dead node: a node that is both is expected in 4, not 0.
        int colour = node == winner ? 4 : node == 3 ? 0 : 3;
        EXPECT_TRUE(all_colour(f, x, y, x + 25, y + 25, colour)) << "node " << node;
        if (patron < 0) {
            EXPECT_TRUE(all_colour(f, x - 7, y + 26, x + 32, y + 37, 7)) << "no label under node " << node;
        } else {
            const auto& rows = numeros == 0 ? d.out2 : d.euclidea;
            EXPECT_TRUE(has_text(f, x - 7, y + 30, label(rows[size_t(patron)][size_t(node)]), 0, 7))
                << "label of node " << node;
        }
    }
}

// Paints over the number field and the map, so that a picture seen at the
// next read proves a full redraw.
void scribble(Graphics& g) {
    // Colour 5 is expected nowhere in expect_panel, so any spot the panel fails to redraw makes a
    // check fail.
    setfillstyle(g, 1, 5);
    bar(g, 518, 33, 560, 43);
    bar(g, 272, 229, 367, 339);
}

TEST(ControlPanel, FirstPicture) {
    auto g = new_screen(BG);
    Patterns d(3);
    RecordingKeys keys(*g, {});
    d.run(*g, keys);
    // Without codes the first read already returns Esc. It has to be an ASSERT because last()
    // needs a frame.
    ASSERT_EQ(keys.frames.size(), 1u);
    const Graphics& f = keys.last();
    expect_panel(f, d, 0, 0);
    EXPECT_TRUE(has_text(f, 426, 17, "Panel de Control", 0, 10));
    EXPECT_TRUE(has_text(f, 410, 35, "N\xA7 de patr\xA2n", 0, 7));
    struct Legend {
        const char* text;
        int x1, y1, x2, y2, box;
    };
    const Legend legends[] = {{"<-", 408, 48, 426, 58, 4},     {"->", 434, 48, 452, 58, 4},
                              {"Inicio", 456, 48, 506, 58, 4}, {"Fin", 514, 48, 540, 58, 4},
                              {"Esc", 408, 63, 434, 73, 4},    {"A", 470, 63, 480, 73, 1},
                              {"D", 485, 63, 495, 73, 1}};
    // Each box is probed on its two top rows, two left columns and bottom row; the pixel just past
    // its right edge must be face again. Only "A", at x = 470, is lit, since the panel opens
    // showing activations.
    for (const Legend& l : legends) {
        EXPECT_TRUE(all_colour(f, l.x1, l.y1, l.x2, l.y1 + 1, l.box)) << l.text;
        EXPECT_TRUE(all_colour(f, l.x1, l.y1, l.x1 + 1, l.y2, l.box)) << l.text;
        EXPECT_TRUE(all_colour(f, l.x1, l.y2, l.x2, l.y2, l.box)) << l.text;
        EXPECT_TRUE(has_text(f, l.x1 + 2, l.y1 + 2, l.text, l.x1 == 470 ? 14 : 15)) << l.text;
        EXPECT_EQ(f.pixel[l.y1][l.x2 + 1], 7) << l.text;
    }
}

// One key script and the state expected after it; patron counts from 0.
struct KeyCase {
    const char* what;
    int16_t patterns;
    std::vector<int> keys;
    int patron, numeros;
};

// An extended key is two codes, the prefix and the key's own. Left and right wrap around: with 3
// patterns, left from 0 gives 2 and right from 2 gives 0. A code after a prefix must not act as
// the plain key of the same value, so 27 there does not close and 65 does not choose activations.
const KeyCase KEY_CASES[] = {
    {"left on the first", 3, {key::extended, key::left}, 2, 0},
    {"left twice", 3, {key::extended, key::left, key::extended, key::left}, 1, 0},
    {"right", 3, {key::extended, key::right}, 1, 0},
    {"right on the last", 3, {key::extended, key::end, key::extended, key::right}, 0, 0},
    {"end", 3, {key::extended, key::end}, 2, 0},
    {"end then home", 3, {key::extended, key::end, key::extended, key::home}, 0, 0},
    {"single pattern left", 1, {key::extended, key::left}, 0, 0},
    {"single pattern right", 1, {key::extended, key::right}, 0, 0},
    {"single pattern end home", 1, {key::extended, key::end, key::extended, key::home}, 0, 0},
    {"d", 3, {'d'}, 0, 1},
    {"D then right", 3, {'D', key::extended, key::right}, 1, 1},
    {"D then a", 3, {'D', 'a'}, 0, 0},
    {"d A A", 3, {'d', 'A', 'A'}, 0, 0},
    {"d D", 3, {'d', 'D'}, 0, 1},
    {"up down pgup pgdn",
     3,
     {key::extended, key::up, key::extended, key::down, key::extended, key::page_up, key::extended, key::page_down},
     0,
     0},
    {"enter ctrl-c e", 3, {13, 3, 'e'}, 0, 0},
    {"code from 128 up", 3, {200, 0xA2}, 0, 0},
    {"extended 27 and 0 do not close", 3, {key::extended, key::esc, key::extended, 0, key::extended, key::right}, 1, 0},
    {"extended 65 and 68 are no letters", 3, {'d', 0, 65, 0, 68}, 0, 1},
};

TEST(ControlPanel, KeySequences) {
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.what);
        auto g = new_screen(BG);
        Patterns d(c.patterns);
        RecordingKeys keys(*g, c.keys);
        // Painting at every read means the last frame passes only if the panel redrew number and
        // map after the final code, even one it ignores.
        keys.after_read = scribble;
        d.run(*g, keys);
        expect_panel(keys.last(), d, c.patron, c.numeros);
        // Fewer frames would mean that the panel closed early, more that it read on after Esc.
        EXPECT_EQ(keys.frames.size(), c.keys.size() + 1) << "every code read, then Esc";
    }
}

TEST(ControlPanel, FiveDigitNumberFitsItsField) {
    auto g = new_screen(BG);
    Patterns d(12345);
    RecordingKeys keys(*g, {key::extended, key::end});
    d.run(*g, keys);
    // Index 12344 shows as 12345, with winner 12344 mod 4 = 0 and activation label "12344".
    expect_panel(keys.last(), d, 12344, 0);
    EXPECT_TRUE(all_colour(keys.last(), 518, 33, 558, 34, 1));
    EXPECT_TRUE(all_colour(keys.last(), 559, 33, 560, 43, 7));
}

TEST(ControlPanel, ClosingErasesThePanelAndTheMapArea) {
    struct Case {
        int16_t side;
    } cases[] = {{2}, {10}};
    for (auto c : cases) {
        SCOPED_TRACE(c.side);
        auto g = new_screen(BG);
        dibiteraciones(*g, 100, 5, 0.25f);
        auto with_progress = copy_screen(*g);
        std::vector<float> values(size_t(c.side * c.side), 0.5f), dead(values.size(), 0.0f);
        // One row serves as both matrices. With a single pattern, right wraps to the same one, so
        // the map is drawn again before closing.
        float* rows[] = {values.data()};
        float ganadoras[] = {0.0f};
        ScriptedKeys keys{key::extended, key::right};
        dibcontrol(*g, keys, 1, c.side, rows, rows, ganadoras, dead.data());
        EXPECT_EQ(keys.remaining(), 0u);
        EXPECT_TRUE(all_colour(*g, 400, 10, 580, 90, 0));
        EXPECT_TRUE(all_colour(*g, 1, 100, 639, 479, 0));
        // The erased area starts at column 1, so column 0 and the top row keep the background.
        EXPECT_TRUE(all_colour(*g, 0, 0, 639, 0, BG));
        EXPECT_TRUE(all_colour(*g, 0, 0, 0, 479, BG));
        for (int y = 10; y <= 65; ++y)
            for (int x = 10; x <= 380; ++x) ASSERT_EQ(g->pixel[y][x], with_progress->pixel[y][x]) << x << ", " << y;
        // The panel's bevel reaches one pixel beyond its corner.
        EXPECT_TRUE(all_colour(*g, 578, 91, 581, 91, 0));
        EXPECT_TRUE(all_colour(*g, 582, 1, 639, 99, BG));
        if (c.side == 2) {
            EXPECT_TRUE(all_colour(*g, 1, 91, 399, 99, BG));
        } else {
            // A side-10 map rises to y = 70; its part above y = 100 stays.
            EXPECT_TRUE(all_colour(*g, 112, 74, 114, 99, 8));
            // The side-10 window spans x = 112 to 527, and erasing the panel clears it only down
            // to y = 90 there. Rows 91 to 99 therefore still show its face and right band.
            EXPECT_TRUE(all_colour(*g, 525, 91, 527, 99, 15));
            EXPECT_TRUE(all_colour(*g, 400, 91, 524, 99, 7));
            EXPECT_TRUE(all_colour(*g, 1, 70, 111, 99, BG));
        }
    }
}

TEST(ControlPanel, ReleasesEverySavedBackground) {
    const long start = live_image_blocks();
    auto g = new_screen(BG);
    Patterns d(3);
    for (int16_t side : {2, 8, 9, 2}) {
        std::vector<float> values(size_t(side * side), 1.0f), dead(values.size(), 0.0f);
        // All three patterns share one row; only the number of saved images matters here. The
        // winners 0, 1 and 2 exist on each of these map sizes.
        float* rows[] = {values.data(), values.data(), values.data()};
        RecordingKeys keys(*g, {key::extended, key::right, 'd', key::extended, key::end, key::enter});
        dibcontrol(*g, keys, 3, side, rows, rows, d.ganadoras.data(), dead.data());
        // While open only the panel's own background is held: each map's is
        // released as soon as it is drawn.
        for (long b : keys.blocks) EXPECT_EQ(b, start + 1) << "side " << side;
        // Closing must release the panel's own background too, or the count would climb from one
        // side to the next.
        EXPECT_EQ(live_image_blocks(), start);
    }
}

TEST(ControlPanel, NoPatterns) {
    struct Case {
        std::vector<int> keys;
        // Without patterns the arrow, home and end keys must leave the panel at -1, while the
        // letters still switch the mode.
        int numeros;
    } cases[] = {
        {{key::extended, key::left, key::extended, key::right, key::extended, key::home, key::extended, key::end}, 0},
        {{'d', key::extended, key::right}, 1},
        {{'D', 'a', key::extended, key::left}, 0}};
    for (const auto& c : cases) {
        auto g = new_screen(BG);
        Patterns d(0);
        RecordingKeys keys(*g, c.keys);
        keys.after_read = scribble;
        const long start = live_image_blocks();
        // No matrix and no winner table at all: any read of a pattern's row would fault.
        dibcontrol(*g, keys, 0, 2, nullptr, nullptr, nullptr, d.dead.data());
        expect_panel(keys.last(), d, -1, c.numeros);
        EXPECT_EQ(live_image_blocks(), start);
        EXPECT_TRUE(all_colour(*g, 400, 10, 580, 90, 0));
        EXPECT_TRUE(all_colour(*g, 1, 100, 639, 479, 0));
    }
}

TEST(ControlPanel, LeavesTheNetworkUnchanged) {
    auto g = new_screen();
    Patterns d(3);
    // Patterns hands out pointers into its own vectors, so a write by the panel would show up
    // against these copies.
    auto out2 = d.out2, euclidea = d.euclidea;
    auto ganadoras = d.ganadoras, dead = d.dead;
    ScriptedKeys keys{key::extended, key::right, 'd', key::extended, key::end, key::extended, key::left};
    d.run(*g, keys);
    EXPECT_EQ(d.out2, out2);
    EXPECT_EQ(d.euclidea, euclidea);
    EXPECT_EQ(d.ganadoras, ganadoras);
    EXPECT_EQ(d.dead, dead);
}

TEST(ControlPanel, DisplayNetShowsTheNetworkState) {
    auto g = new_screen(BG);
    Patterns d(2);
    // The fields borrow d's storage, so the picture must match the one dibcontrol gives for d:
    // after these keys pattern 1 with distances 11 to 14 and node 1 as winner.
    Network net;
    net.nPatterns = d.n;
    net.Side = 2;
    net.out2 = d.out2_rows.data();
    net.Euclidea = d.euclidea_rows.data();
    net.Ganadoras = d.ganadoras.data();
    net.Dead = d.dead.data();
    RecordingKeys keys(*g, {'d', key::extended, key::right});
    DisplayNet(*g, keys, net);
    expect_panel(keys.last(), d, 1, 1);
}

}  // namespace
