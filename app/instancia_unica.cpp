#include "app/instancia_unica.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace kez {

namespace {
const QByteArray kOrden = QByteArrayLiteral("primer plano\n");
}  // namespace

QString InstanciaUnica::rutaServidor(const QString& carpeta)
{
    // The runtime folder is the user's own (0700): nobody else can occupy
    // the name. Without one, the program folder itself serves.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = carpeta;
    const QString canonica = QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath());
    const QByteArray huella = QCryptographicHash::hash(canonica.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(base).filePath(QStringLiteral("kez-regional-") + QString::fromLatin1(huella.left(24)));
}

bool InstanciaUnica::mismoUsuario(qintptr descriptor)
{
    struct ucred cred {};
    socklen_t largo = sizeof cred;
    if (descriptor < 0 || getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &largo) != 0
        || largo != sizeof cred)
        return false;
    return cred.uid == geteuid();
}

InstanciaUnica::InstanciaUnica(const QString& carpeta, QObject* parent)
    : QObject(parent), bloqueo_(std::make_unique<QLockFile>(QDir(carpeta).filePath(nombreLockFile()))),
      carpeta_(carpeta)
{
    const QString ruta = rutaServidor(carpeta);
    // Only a lock whose process is gone is stale, however old.
    bloqueo_->setStaleLockTime(0);
    if (!bloqueo_->tryLock(0) && !esperarCierre()) {
        if (bloqueo_->error() == QLockFile::LockFailedError && duenoCerrando()) {
            error_ = QStringLiteral("El programa anterior todavía está terminando la copia de seguridad de los "
                                    "datos. Vuelva a abrirlo en unos minutos.");
        } else if (bloqueo_->error() == QLockFile::LockFailedError) {
            yaEnEjecucion_ = true;
            avisarALaPrimera(ruta);
        } else {
            error_ = QStringLiteral("No se pudo bloquear la carpeta del programa %1 (%2).")
                         .arg(QDir::toNativeSeparators(carpeta),
                              bloqueo_->error() == QLockFile::PermissionError
                                  ? QStringLiteral("sin permiso de escritura")
                                  : QStringLiteral("error desconocido"));
        }
        return;
    }
    // The folder is ours: a socket left at this name belongs to a copy that
    // died, and so does a note of a close.
    QFile::remove(QDir(carpeta).filePath(nombreCerrando()));
    QLocalServer::removeServer(ruta);
    servidor_ = new QLocalServer(this);
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor_->listen(ruta))
        qWarning("kez-regional: no se pudo abrir %s: %s", qPrintable(ruta), qPrintable(servidor_->errorString()));
    connect(servidor_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = servidor_->nextPendingConnection())
            atender(s);
    });
}

InstanciaUnica::~InstanciaUnica()
{
    // The socket goes while the folder is still locked, so it never removes
    // the socket of a copy that starts next.
    delete servidor_;
    servidor_ = nullptr;
    if (cerrando_) {
        // The note goes after the lock: a copy that finds the lock held
        // with no note would take the holder for a running program.
        bloqueo_.reset();
        QFile nota(QDir(carpeta_).filePath(nombreCerrando()));
        if (nota.open(QIODevice::ReadOnly) && nota.readAll().trimmed().toLongLong() == QCoreApplication::applicationPid()) {
            nota.close();
            nota.remove();
        }
    }
}

void InstanciaUnica::cerrando()
{
    if (!bloqueo_ || !bloqueo_->isLocked() || cerrando_)
        return;
    delete servidor_;
    servidor_ = nullptr;
    QSaveFile nota(QDir(carpeta_).filePath(nombreCerrando()));
    if (nota.open(QIODevice::WriteOnly)) {
        nota.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        cerrando_ = nota.commit();
    }
}

bool InstanciaUnica::duenoCerrando() const
{
    qint64 pid = 0;
    QString host, aplicacion;
    if (!bloqueo_->getLockInfo(&pid, &host, &aplicacion) || pid <= 0)
        return false;
    QFile nota(QDir(carpeta_).filePath(nombreCerrando()));
    return nota.open(QIODevice::ReadOnly) && nota.readAll().trimmed().toLongLong() == pid;
}

bool InstanciaUnica::esperarCierre()
{
    // Only a holder that said it is closing is waited for; a running
    // program is asked to come forward instead. A holder that dies while
    // closing leaves a stale lock, which is taken over.
    if (bloqueo_->error() != QLockFile::LockFailedError || !duenoCerrando())
        return false;
    const QDeadlineTimer plazo(kEsperaCierreMs);
    while (!plazo.hasExpired()) {
        if (bloqueo_->tryLock(250))
            return true;
        if (bloqueo_->error() != QLockFile::LockFailedError || !duenoCerrando())
            return bloqueo_->tryLock(0);
    }
    return false;
}

void InstanciaUnica::atender(QLocalSocket* s)
{
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    // Another user's process is not obeyed.
    if (!mismoUsuario(s->socketDescriptor())) {
        s->abort();
        s->deleteLater();
        return;
    }
    auto leer = [this, s] {
        if (s->bytesAvailable() < kOrden.size())
            return;
        const bool orden = s->read(kOrden.size()) == kOrden;
        s->disconnectFromServer();
        if (orden)
            Q_EMIT otraInstancia();
    };
    connect(s, &QLocalSocket::readyRead, this, leer);
    leer();
}

void InstanciaUnica::avisarALaPrimera(const QString& ruta)
{
    // The first copy may still be between its lock and its listen.
    const QDeadlineTimer plazo(3000);
    do {
        QLocalSocket sonda;
        sonda.connectToServer(ruta);
        if (sonda.waitForConnected(500)) {
            if (mismoUsuario(sonda.socketDescriptor())) {
                sonda.write(kOrden);
                sonda.waitForBytesWritten(500);
                sonda.waitForDisconnected(500);
            }
            return;
        }
        QThread::msleep(50);
    } while (!plazo.hasExpired());
}

}  // namespace kez
