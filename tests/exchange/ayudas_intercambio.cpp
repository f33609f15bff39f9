/*
 * Helpers for the exchange tests: a transport that records what it is handed, shortcuts for bytes
 * and files, a statement runner on the data module's database and a card image writer. It also has
 * a reader that turns a raw message into its attachments by passing it through the mime module via
 * a temporary file.
 */
#include "tests/exchange/ayudas_intercambio.h"

#include "exchange/mime.h"
#include "imaging/reglas/reglas_imagen.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSqlError>
#include <QtDebug>

#include <vector>

namespace kez::prueba {

// Each attachment is read from carpeta plus its name at the moment of the call. The result is
// whatever the test left in aceptar, so a refusing transport can be played.
bool CorreoGrabador::Enviar(const QString& destinatario, const QString& asunto, QStringList adjuntos,
                            const QString& cuerpo)
{
    Mensaje m{destinatario, asunto, cuerpo, adjuntos, {}};
    for (const QString& a : adjuntos)
        m.contenido.insert(a, leerArchivo(carpeta + a));
    enviados.append(m);
    return aceptar;
}

QByteArray lineasCrLf(std::initializer_list<const char*> lineas)
{
    QByteArray b;
    for (const char* l : lineas) {
        b += l;
        b += "\r\n";
    }
    return b;
}

QByteArray leerArchivo(const QString& ruta)
{
    QFile f(ruta);
    // A missing file yields the marker text rather than empty bytes, so a test can tell it apart
    // from an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no existe>");
}

void escribirArchivo(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    if (f.open(QIODevice::WriteOnly))
        f.write(datos);
}

bool ejecutarSql(Tdm& dm, const QString& sentencia, const QVariantList& valores)
{
    QSqlQuery q(dm.db());
    q.prepare(sentencia);
    // Values are bound by position, in list order. A failure logs the statement together with the
    // driver's error text.
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning() << sentencia << q.lastError().text();
        return false;
    }
    return true;
}

bool escribirFichaValida(const QString& ruta)
{
    std::vector<std::uint8_t> pixeles(1200 * 600, 200);
    return escribirTiffJpeg({pixeles.data(), 1200, 600, 1200}, ruta, kCalidadJpegTarjeta, 300);
}

QMap<QString, QByteArray> adjuntosDelMensaje(const QByteArray& crudo, QString* asunto)
{
    QMap<QString, QByteArray> r;
    QTemporaryDir dir;
    const QString archivo = dir.filePath(QStringLiteral("mensaje.eml"));
    escribirArchivo(archivo, crudo);
    mime::Mensaje m;
    QString err;
    // If the read fails, the map comes back empty and *asunto keeps its value. Once the read
    // succeeds, asunto must not be null.
    if (!mime::leerArchivo(archivo, m, err))
        return r;
    *asunto = m.cabecera.Subject;
    QStringList guardados;
    if (!mime::guardarAdjuntos(archivo, dir.path() + u'/', &guardados, err))
        return r;
    for (const QString& g : guardados)
        r.insert(QFileInfo(g).fileName(), leerArchivo(g));
    return r;
}

}  // namespace kez::prueba
