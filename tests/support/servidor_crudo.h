#pragma once
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace kez::prueba {

// An HTTP server on loopback that answers every request with the bytes it
// is given, as they are (headers a proper server would not send), then
// trickles the rest one byte at a time, calling `alGotear` for each.
class ServidorCrudo : public QTcpServer {
public:
    QByteArray respuesta;          // sent at once, headers included
    QByteArray goteo;              // then one byte of this every `intervaloMs`
    int intervaloMs = 5;
    std::function<void()> alGotear;
    int pedidos = 0;

    bool escuchar() { return listen(QHostAddress::LocalHost, 0); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(descriptor);
        auto* leido = new QByteArray;
        connect(s, &QObject::destroyed, s, [leido] { delete leido; });
        connect(s, &QTcpSocket::readyRead, s, [this, s, leido] {
            leido->append(s->readAll());
            const qsizetype fin = leido->indexOf("\r\n\r\n");
            if (fin < 0 || leido->isEmpty())
                return;
            qsizetype largo = 0;
            for (const QByteArray& l : leido->left(fin).split('\n'))
                if (l.toLower().startsWith("content-length:"))
                    largo = l.mid(15).trimmed().toLongLong();
            if (leido->size() < fin + 4 + largo)
                return;
            leido->clear();
            ++pedidos;
            s->write(respuesta);
            if (goteo.isEmpty())
                return;
            auto* t = new QTimer(s);
            t->setInterval(intervaloMs);
            auto* i = new qsizetype(0);
            connect(t, &QObject::destroyed, t, [i] { delete i; });
            QPointer<QTcpSocket> vivo(s);
            connect(t, &QTimer::timeout, t, [this, t, i, vivo] {
                if (!vivo || vivo->state() != QAbstractSocket::ConnectedState || *i >= goteo.size()) {
                    t->stop();
                    return;
                }
                vivo->write(goteo.mid((*i)++, 1));
                if (alGotear)
                    alGotear();
            });
            t->start();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
};

}  // namespace kez::prueba
