#pragma once
// libfprint behind the capture service: every device with the capture
// feature is opened at start and captures while a window wants a finger, the
// asynchronous calls running on GLib's main context (which Qt's event loop
// runs; if it does not, a timer drives the context).

#include "biometrics/lector/finger_scan.h"

#include <memory>

namespace kez {

class FuenteLibfprint : public FuenteLector {
    Q_OBJECT
public:
    explicit FuenteLibfprint(QObject* parent = nullptr);
    ~FuenteLibfprint() override;

    void iniciar() override;
    void detener() override;
    void querer(bool si) override;
    QStringList lectores() const override;
    QString averia() const override;
    bool capturando() const override;
    bool esperandoDedo() const override;

    // How long an overheated reader rests before it is tried again (it is
    // tried sooner when libfprint says it has cooled down).
    static int descansoMs;

    struct Privado;

private:
    std::unique_ptr<Privado> d_;
};

}  // namespace kez
