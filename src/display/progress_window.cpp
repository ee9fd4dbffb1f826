#include "display/progress_window.h"

#include <cstdio>
#include <cstring>

#include "display/panels.h"
#include "display/realstr.h"

void dibiteraciones(Graphics& g, int16_t Niteraciones, int16_t iteracion, float eta) {
    const int16_t x1 = 10, y1 = 10, x2 = x1 + 370, y2 = y1 + 55;

    char text[100] = "";
    char textaux[10];
    std::strcat(text, "Interacion ");
    std::snprintf(textaux, sizeof textaux, "%d", int(iteracion));
    std::strcat(text, textaux);
    std::strcat(text, " con un valor de Eta= ");
    realstr(eta, textaux, 6, 4);
    std::strcat(text, textaux);

    // The window stays up until the next progress window or the end of the run.
    void* bajoventana = ventana(g, x1, y1, x2, y2, "Report");
    FreeImage(bajoventana);

    // Both lines are black: ventana left the drawing colour at 0.
    outtextxy(g, x1 + 10, y1 + 25, Niteraciones == 1 ? "Testeando..." : "Entrenando...");
    outtextxy(g, x1 + 10, y1 + 40, text);
}
