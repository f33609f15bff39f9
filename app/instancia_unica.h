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

    // The main window is gone and the program finishes its close (the
    // store's backup) holding the folder: a copy started meanwhile waits for
    // it to end instead of finding the folder taken, and no copy is brought
    // forward any more.
    void cerrando();

    static QString nombreLockFile() { return QStringLiteral("kez-regional.lock"); }
    // Beside the lock while the holder finishes its close: its process id.
    static QString nombreCerrando() { return QStringLiteral("kez-regional.cerrando"); }
    // How long a start waits for a close that is still running.
    static constexpr int kEsperaCierreMs = 10 * 60 * 1000;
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
    // Whether the lock's holder is finishing its close.
    bool duenoCerrando() const;
    bool esperarCierre();
    void atender(QLocalSocket* s);

    std::unique_ptr<QLockFile> bloqueo_;
    QLocalServer* servidor_ = nullptr;
    QString carpeta_;
    bool cerrando_ = false;
    bool yaEnEjecucion_ = false;
    QString error_;
};

}  // namespace kez
