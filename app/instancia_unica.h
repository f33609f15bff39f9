#pragma once
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace kez {

// One running copy of the program per program folder. The folder is locked
// for the life of the process (a lock left by a copy that died is taken
// over); a second copy asks the first, through a socket in the user's own
// runtime folder, to come forward and ends.
class InstanciaUnica : public QObject {
    Q_OBJECT
public:
    // `carpeta`: the program folder.
    explicit InstanciaUnica(const QString& carpeta, QObject* parent = nullptr);
    ~InstanciaUnica() override;

    // True when another copy runs in this folder (it has been asked to come
    // forward when it could be reached).
    bool yaEnEjecucion() const { return yaEnEjecucion_; }
    // The folder could not be locked for another reason: the text says why.
    QString error() const { return error_; }

    static QString nombreLockFile() { return QStringLiteral("kez-regional.lock"); }
    // The socket's full path for a program folder.
    static QString rutaServidor(const QString& carpeta);
    // Whether the process at the other end of a connected local socket runs
    // as this process's user.
    static bool mismoUsuario(qintptr descriptor);

Q_SIGNALS:
    // Another copy was started: bring the main window forward.
    void otraInstancia();

private:
    void avisarALaPrimera(const QString& ruta);
    void atender(QLocalSocket* s);

    std::unique_ptr<QLockFile> bloqueo_;
    QLocalServer* servidor_ = nullptr;
    bool yaEnEjecucion_ = false;
    QString error_;
};

}  // namespace kez
