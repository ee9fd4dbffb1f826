#include "display/map_view.h"

#include "display/panels.h"
#include "display/realstr.h"

void dibmapa(Graphics& g, int16_t ladomapa, const float* DistSal, int16_t ganadora, const float* Dead, int16_t maxx,
             int16_t maxy) {
    // Cells of 26 x 26 pixels on a 40-pixel pitch, 15 pixels of margin, and
    // 15 more at the top for the title tab.
    int16_t ladoventH = int16_t(25 * ladomapa + 15 * (ladomapa + 1));
    int16_t ladoventV = int16_t(ladoventH + 15);

    int16_t x1 = int16_t(int16_t(getmaxx(g) - maxx) + int16_t(maxx - ladoventH) / 2);
    int16_t y1 = int16_t(int16_t(getmaxy(g) - maxy) + int16_t(maxy - ladoventV) / 2);
    int16_t x2 = int16_t(x1 + ladoventH);
    int16_t y2 = int16_t(y1 + ladoventV);
    int16_t x1aux = x1, y1aux = y1;

    // The map stays on the screen until the panel erases it, so its
    // background is not needed.
    void* bajoventana = ventana(g, x1, y1, x2, y2, "Mapa de Morvane");
    FreeImage(bajoventana);

    char textdist[10];
    for (int16_t j = 0; j < ladomapa; ++j)
        for (int16_t i = 0; i < ladomapa; ++i) {
            x1 = int16_t(x1aux + 40 * i + 15);
            x2 = int16_t(x1 + 25);
            y1 = int16_t(y1aux + 40 * j + 30);
            y2 = int16_t(y1 + 25);
            int16_t neurona = int16_t(j * ladomapa + i);
            int16_t color;
            if (neurona == ganadora)
                color = 4;
            else if (Dead[neurona] == 0.0f)
                color = 3;
            else
                color = 0;
            dibneurona(g, x1, y1, x2, y2, color);
            // Labels are black: ventana left the drawing colour at 0.
            if (DistSal) {
                realstr(DistSal[neurona], textdist, 3, 3);
                outtextxy(g, int16_t(x1 - 7), int16_t(y2 + 5), textdist);
            }
        }
}
