#pragma once
#include "exchange/consultas_central.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace kez {

class AreaEstadoCentral;
class Tdm;

// "Estado de los pedidos en KEZ Central": the state reports of the central
// unit, by web and by mail, kept across restarts in EstCent.log.
class TFEstCent : public QDialog {
    Q_OBJECT
public:
    explicit TFEstCent(Tdm& dm, QWidget* parent = nullptr);

    ConsultasCentral& consultas() { return consultas_; }
    // Enables "Estado vía &Mail" once mail can carry the request.
    void habilitarCorreo();

    void EstadoWebClick();
    void EstadoMailClick();
    void CertificadosClick();
    // The window's status panel.
    QString textoEstado() const;

    QPlainTextEdit* memEst;
    QStatusBar* StatusBar1;
    QPushButton *btWeb, *btMail, *btCertificados, *btCerrar;

    void done(int r) override;

private:
    void agregarLinea(const QString& linea);
    void guardar();

    Tdm& dm_;
    AreaEstadoCentral& area_;
    ConsultasCentral consultas_;
    QLabel* panel_;
};

}  // namespace kez
