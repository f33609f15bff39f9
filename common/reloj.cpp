#include "common/reloj.h"

namespace kez {

namespace {
Reloj relojSistema;
Reloj* instalado = nullptr;
}  // namespace

Reloj& Reloj::actual() { return instalado ? *instalado : relojSistema; }
void Reloj::instalar(Reloj* reloj) { instalado = reloj; }

}  // namespace kez
