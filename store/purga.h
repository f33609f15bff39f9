#pragma once
#include <QString>

namespace kez {

class Tdm;
class Progreso;

// The purge of old answers run as the program closes: answered requests older
// than `dur_guarda` days go, with their files. Leaves both request tables
// closed. False, with the reason, when an error stopped it.
bool Purgar(Tdm& dm, Progreso& progreso, QString* error = nullptr);

}  // namespace kez
