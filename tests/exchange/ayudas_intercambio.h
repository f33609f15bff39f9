#pragma once
#include "exchange/tdmmail.h"
#include "exchange/tsmime.h"
#include "store/tdm.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <initializer_list>

namespace kez::prueba {

// The transport seen from the data module: what was handed over, with each
// attachment's bytes as they were at that moment.
class CorreoGrabador : public TSMime {
public:
    CorreoGrabador(Tdm& dm, TdmMail& mail) : TSMime(dm, mail) {}
    struct Mensaje {
        QString destinatario, asunto, cuerpo;
        QStringList adjuntos;
        QHash<QString, QByteArray> contenido;
    };
    bool aceptar = true;
    QList<Mensaje> enviados;
    QString carpeta;

    bool Enviar(const QString& destinatario, const QString& asunto, QStringList adjuntos,
                const QString& cuerpo) override;
};

// Lines joined by CR LF, each ended by it.
QByteArray lineasCrLf(std::initializer_list<const char*> lineas);
QByteArray leerArchivo(const QString& ruta);
void escribirArchivo(const QString& ruta, const QByteArray& datos);
bool ejecutarSql(Tdm& dm, const QString& sentencia, const QVariantList& valores = {});
// A raw message as the central unit reads it: its attachments by name
// (empty when it cannot be read) and its subject.
QMap<QString, QByteArray> adjuntosDelMensaje(const QByteArray& crudo, QString* asunto);
// A flat grey card that passes the card rules (1200 x 600, 300 DPI, JPEG 75).
bool escribirFichaValida(const QString& ruta);

}  // namespace kez::prueba
