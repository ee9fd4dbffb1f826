#include "display/panels.h"

#include <cstring>

void resaltar(Graphics& g, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colorsup, int16_t colorinf) {
    // Each corner square is split along its diagonal: the upper triangle
    // takes the light colour, the lower one the dark colour.
    setfillstyle(g, 1, colorinf);
    bar(g, x1, int16_t(y1 + 3), int16_t(x1 + 2), y2);
    bar(g, x1, int16_t(y2 - 2), int16_t(x2 - 3), y2);
    const int16_t topleft_low[6] = {x1, y1, x1, int16_t(y1 + 3), int16_t(x1 + 3), int16_t(y1 + 3)};
    fillpoly(g, 3, topleft_low);

    setfillstyle(g, 1, colorsup);
    bar(g, int16_t(x1 + 3), y1, x2, int16_t(y1 + 2));
    bar(g, int16_t(x2 - 2), y1, x2, int16_t(y2 - 3));
    const int16_t topleft_high[6] = {x1, y1, int16_t(x1 + 3), y1, int16_t(x1 + 3), int16_t(y1 + 3)};
    fillpoly(g, 3, topleft_high);
    const int16_t bottomright_high[6] = {int16_t(x2 - 2), int16_t(y2 - 2), x2,
                                         int16_t(y2 - 2), int16_t(x2 + 1), int16_t(y2 + 1)};
    fillpoly(g, 3, bottomright_high);

    setfillstyle(g, 1, colorinf);
    const int16_t bottomright_low[6] = {int16_t(x2 - 2), int16_t(y2 - 2), int16_t(x2 - 2),
                                        int16_t(y2 + 1), int16_t(x2 + 1), int16_t(y2 + 1)};
    fillpoly(g, 3, bottomright_low);
}

void* ventana(Graphics& g, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text) {
    void* bajoventana = AllocImage(imagesize(x1, y1, x2, y2));
    if (bajoventana) getimage(g, x1, y1, x2, y2, bajoventana);

    resaltar(g, x1, y1, x2, y2, 15, 8);
    setfillstyle(g, 1, 7);
    bar(g, int16_t(x1 + 3), int16_t(y1 + 3), int16_t(x2 - 3), int16_t(y2 - 3));

    // The tab is centred over the face in 16-bit arithmetic; the division
    // truncates towards zero, so a title wider than the face overhangs by one
    // pixel less on the left than a floor would give.
    setfillstyle(g, 1, 10);
    int16_t n = int16_t(std::strlen(text));
    int16_t tab_width = int16_t(8 * n + 16);
    int16_t h = int16_t(int16_t(int16_t(x2 - 3) - int16_t(x1 + 3) - tab_width) / 2);
    int16_t tx = int16_t(int16_t(x1 + 3) + h);
    bar(g, tx, int16_t(y1 + 3), int16_t(tx + tab_width), int16_t(y1 + 17));

    setcolor(g, 0);
    outtextxy(g, int16_t(tx + 8), int16_t(y1 + 7), text);
    return bajoventana;
}

void borrar(Graphics& g, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
    setfillstyle(g, 1, color);
    bar(g, x1, y1, x2, y2);
}

void dibneurona(Graphics& g, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
    setfillstyle(g, 1, color);
    bar(g, x1, y1, x2, y2);
}

void ResetScreen(Graphics& g) { borrar(g, 1, 1, getmaxx(g), getmaxy(g), 0); }
