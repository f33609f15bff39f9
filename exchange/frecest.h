#pragma once
#include "common/dialogos.h"

#include <QString>

#include <memory>

namespace kez {

// The small progress window of the transfers and the desktop mailbox pass,
// shown through the dialog seam.
class FRecEst {
public:
    QString Caption = QStringLiteral("Recibiendo Correo...");
    bool visible() const { return static_cast<bool>(ventana_); }
    void mostrar()
    {
        if (!ventana_)
            ventana_ = Dialogos::actual().progreso(Caption);
        posicion_ = -1;
        setProg(0);
    }
    void ocultar() { ventana_.reset(); }
    void setProg(int porcentaje)
    {
        if (ventana_ && porcentaje != posicion_) {
            posicion_ = porcentaje;
            ventana_->avanzar(porcentaje);
        }
    }

private:
    std::unique_ptr<Progreso> ventana_;
    int posicion_ = -1;
};

}  // namespace kez
