#pragma once
#include <memory>

namespace kez {

class Tdm;
class TFMenu;

// The program's windows, created once for the life of the process and wired
// to one another and to the data module.
class Aplicacion {
public:
    explicit Aplicacion(Tdm& dm);
    ~Aplicacion();
    TFMenu& menu();

private:
    struct Ventanas;
    std::unique_ptr<Ventanas> v_;
};

}  // namespace kez
