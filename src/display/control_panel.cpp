#include "display/control_panel.h"

#include <cstdio>
#include <cstring>

#include "display/map_view.h"
#include "display/panels.h"
#include "platform/console.h"

namespace {

// The winner as a node number. Stored winners are whole node numbers; a
// value that no 16-bit node number can hold shows no winner rather than
// converting out of range.
int16_t winner_node(float stored) {
    if (!(stored > -32769.0f && stored < 32768.0f)) return -1;
    return int16_t(stored);
}

// The letter of the matrix on show in yellow, the other in white: D first,
// then A, over their boxes (only the letters change colour; the boxes stay).
// The drawing colour is left as it was.
void mark_selection(Graphics& g, int16_t x1, int16_t y1, int16_t numeros) {
    const int16_t color = getcolor(g);
    setcolor(g, numeros == 1 ? 14 : 15);
    outtextxy(g, x1 + 87, y1 + 55, "D");
    setcolor(g, numeros == 1 ? 15 : 14);
    outtextxy(g, x1 + 72, y1 + 55, "A");
    setcolor(g, color);
}

}  // namespace

void dibcontrol(Graphics& g, KeySource& keys, int16_t Npatrones, int16_t ladomapa, const MATRIX Out2,
                const MATRIX DistEuclidea, const float* Ganadoras, const float* Dead) {
    const int16_t x1 = 400, y1 = 10, x2 = x1 + 180, y2 = y1 + 80;
    // Without patterns there is no row to show and no pattern to step to.
    const bool has_patterns = Npatrones > 0;

    int16_t numeros = 0;
    void* bajoventana = ventana(g, x1, y1, x2, y2, "Panel de Control");
    outtextxy(g, x1 + 10, y1 + 25, "N\xA7 de patr\xA2n: ");

    int16_t color = getcolor(g);
    setcolor(g, 15);
    borrar(g, x1 + 8, y1 + 38, x1 + 26, y1 + 48, 4);
    outtextxy(g, x1 + 10, y1 + 40, "<-");
    borrar(g, x1 + 34, y1 + 38, x1 + 52, y1 + 48, 4);
    outtextxy(g, x1 + 36, y1 + 40, "->");
    borrar(g, x1 + 56, y1 + 38, x1 + 106, y1 + 48, 4);
    outtextxy(g, x1 + 58, y1 + 40, "Inicio");
    borrar(g, x1 + 114, y1 + 38, x1 + 140, y1 + 48, 4);
    outtextxy(g, x1 + 116, y1 + 40, "Fin");
    borrar(g, x1 + 8, y1 + 53, x1 + 34, y1 + 63, 4);
    outtextxy(g, x1 + 10, y1 + 55, "Esc");
    borrar(g, x1 + 85, y1 + 53, x1 + 95, y1 + 63, 1);
    outtextxy(g, x1 + 87, y1 + 55, "D");
    setcolor(g, 14);
    borrar(g, x1 + 70, y1 + 53, x1 + 80, y1 + 63, 1);
    outtextxy(g, x1 + 72, y1 + 55, "A");
    setcolor(g, color);

    int16_t patron = 0;
    int16_t salir = 0;
    char textpatron[10];
    while (salir == 0) {
        std::snprintf(textpatron, sizeof textpatron, "%d", has_patterns ? int(patron + 1) : 0);
        borrar(g, x1 + 118, y1 + 23, x1 + 160, y1 + 33, 7);
        borrar(g, x1 + 118, y1 + 23, int16_t(x1 + 118 + 8 * int16_t(std::strlen(textpatron))), y1 + 33, 1);
        color = getcolor(g);
        setcolor(g, 15);
        outtextxy(g, x1 + 120, y1 + 25, textpatron);
        setcolor(g, color);

        const MATRIX valores = numeros == 0 ? Out2 : DistEuclidea;
        dibmapa(g, ladomapa, has_patterns ? valores[patron] : nullptr,
                has_patterns ? winner_node(Ganadoras[patron]) : int16_t(-1), Dead, getmaxx(g),
                int16_t(getmaxy(g) - y2));

        progress(panel_progress_line(has_patterns ? patron : int16_t(-1), Npatrones));
        // Codes from 128 up come out negative here and fall through as ignored keys.
        auto tecla = static_cast<signed char>(keys.getch());
        if (tecla == key::extended) {
            tecla = static_cast<signed char>(keys.getch());
            if (has_patterns) switch (tecla) {
                case key::home:
                    patron = 0;
                    break;
                case key::left:
                    patron = int16_t(patron - 1);
                    if (patron < 0) patron = int16_t(Npatrones - 1);
                    break;
                case key::right:
                    patron = int16_t((patron + 1) % Npatrones);
                    break;
                case key::end:
                    patron = int16_t(Npatrones - 1);
                    break;
                default:
                    break;
                }
        } else if (tecla == key::esc) {
            salir = 1;
        } else if (tecla == 'A' || tecla == 'a') {
            numeros = 0;
            mark_selection(g, x1, y1, numeros);
        } else if (tecla == 'D' || tecla == 'd') {
            numeros = 1;
            mark_selection(g, x1, y1, numeros);
        }
    }

    borrar(g, x1, y1, x2, y2, 0);
    borrar(g, 1, 100, getmaxx(g), getmaxy(g), 0);
    FreeImage(bajoventana);
}

std::string panel_progress_line(int16_t patron, int16_t Npatrones) {
    return "control panel, pattern " + std::to_string(patron + 1) + " of " + std::to_string(Npatrones) +
           ": arrows, Home, End, A, D; Esc goes on";
}

void DisplayNet(Graphics& g, KeySource& keys, const Network& net) {
    dibcontrol(g, keys, net.nPatterns, net.Side, net.out2, net.Euclidea, net.Ganadoras, net.Dead);
}
