#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

namespace kez {

// Refuses a second running copy of the program in the same program folder:
// the second copy asks the first to come forward and ends.
class InstanciaUnica : public QObject {
    Q_OBJECT
public:
    // `clave` names the installation (its program folder).
    explicit InstanciaUnica(const QString& clave, QObject* parent = nullptr);
    ~InstanciaUnica() override;

    // True when another copy runs (it has been asked to come forward).
    bool yaEnEjecucion() const { return yaEnEjecucion_; }

Q_SIGNALS:
    // Another copy was started: bring the main window forward.
    void otraInstancia();

private:
    static QString nombreServidor(const QString& clave);
    QLocalServer* servidor_ = nullptr;
    bool yaEnEjecucion_ = false;
};

}  // namespace kez
