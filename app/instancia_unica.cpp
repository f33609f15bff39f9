#include "app/instancia_unica.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace kez {

QString InstanciaUnica::nombreServidor(const QString& clave)
{
    return QStringLiteral("kez-regional-")
           + QString::fromLatin1(QCryptographicHash::hash(clave.toUtf8(), QCryptographicHash::Sha1)
                                     .toHex()
                                     .left(16));
}

InstanciaUnica::InstanciaUnica(const QString& clave, QObject* parent) : QObject(parent)
{
    const QString nombre = nombreServidor(clave);
    QLocalSocket sonda;
    sonda.connectToServer(nombre);
    if (sonda.waitForConnected(500)) {
        yaEnEjecucion_ = true;
        sonda.write("primer plano\n");
        sonda.waitForBytesWritten(500);
        sonda.disconnectFromServer();
        return;
    }
    servidor_ = new QLocalServer(this);
    // Only this account's processes may knock.
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor_->listen(nombre)) {
        // A socket left by a copy that crashed: nobody answered it above.
        QLocalServer::removeServer(nombre);
        servidor_->listen(nombre);
    }
    connect(servidor_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = servidor_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            Q_EMIT otraInstancia();
        }
    });
}

InstanciaUnica::~InstanciaUnica() = default;

}  // namespace kez
