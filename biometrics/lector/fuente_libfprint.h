#pragma once
// libfprint behind the capture service: every device with the capture
// feature is opened and kept capturing, the asynchronous calls running on
// GLib's main context (which Qt's event loop runs; if it does not, a timer
// drives the context).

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
    QStringList lectores() const override;
    bool esperandoDedo() const override;

    struct Privado;

private:
    std::unique_ptr<Privado> d_;
};

}  // namespace kez
