#include "display/realstr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

void realstr(float valor, char* string, int16_t maxstring, int16_t decimales) {
    // The integer part must fit 16 bits; anything else gets a marker text
    // instead of a wrapped number.
    if (std::isnan(valor)) {
        std::strcpy(string, "NaN");
        return;
    }
    double magnitud = std::fabs(double(valor));
    if (magnitud >= 32768.0) {
        std::strcpy(string, valor < 0 ? "-*****" : "*****");
        return;
    }

    int16_t entero = int16_t(std::trunc(magnitud));
    string[0] = '\0';
    if (valor < 0) std::strcpy(string, "-");
    char complemento[10];
    std::snprintf(complemento, sizeof complemento, "%d", int(entero));
    std::strcat(string, complemento);

    // The test counts the point but the new count does not, so a cut text is
    // one character longer than maxstring.
    int16_t L = int16_t(std::strlen(string));
    if (L + decimales + 1 > maxstring) decimales = int16_t(maxstring - L);
    if (decimales <= 0) return;
    if (decimales > 4) decimales = 4;  // more digits would not fit 16 bits

    unsigned long multiplica = 1;
    for (int k = 0; k < decimales; ++k) multiplica *= 10;
    // Digits of the value as the float holds it, formed in double: 0.7 shows as 0.6999.
    double f = magnitud - std::trunc(magnitud);
    entero = int16_t(std::trunc(f * double(multiplica)));

    std::snprintf(complemento, sizeof complemento, "%d", int(entero));
    char partedec[10] = "";
    for (int k = int(std::strlen(complemento)); k < decimales; ++k) std::strcat(partedec, "0");
    std::strcat(partedec, complemento);
    std::strcat(string, ".");
    std::strcat(string, partedec);
}
