#include "store/importar/memo_dbt.h"

#include "store/importar/cantidad.h"

#include <QFileInfo>
#include <QtEndian>

namespace kez::importar {

namespace {

constexpr quint32 kBloqueIII = 512;
// A dBASE III memo is read in pieces of this size while its end is looked for.
constexpr qint64 kTrozo = 64 * 1024;

QString demasiadoGrande(const QString& archivo, quint32 bloque)
{
    return QStringLiteral("del bloque %1 de %2 supera el tamaño máximo de un memo (%3 MB): el archivo de memos "
                          "está dañado")
        .arg(bloque)
        .arg(archivo)
        .arg(LectorDbt::kMaximo / (1024 * 1024));
}

}  // namespace

bool LectorDbt::abrir(const QString& ruta, Formato formato, QString* error)
{
    archivo_.close();
    archivo_.setFileName(ruta);
    nombre_ = QFileInfo(ruta).fileName();
    formato_ = formato;
    if (!archivo_.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no se puede leer el archivo de memos %1 (%2)").arg(nombre_, archivo_.errorString());
        return false;
    }
    tamanio_ = archivo_.size();
    if (formato_ == Formato::DbaseIII) {
        bloque_ = kBloqueIII;
        return true;
    }
    const QByteArray cab = archivo_.read(24);
    if (cab.size() < 24) {
        *error = QStringLiteral("el archivo de memos %1 está truncado (tiene %2 bytes, menos que su encabezado)")
                     .arg(nombre_)
                     .arg(tamanio_);
        return false;
    }
    bloque_ = qFromLittleEndian<quint16>(cab.constData() + 20);
    if (bloque_ == 0)
        bloque_ = kBloqueIII;
    // dBASE IV and later use multiples of 64 bytes; anything else is a damaged header.
    if (bloque_ % 64 != 0) {
        *error = QStringLiteral("el archivo de memos %1 declara un tamaño de bloque inválido (%2 bytes)")
                     .arg(nombre_)
                     .arg(bloque_);
        return false;
    }
    return true;
}

bool LectorDbt::leer(quint32 bloque, QByteArray* datos, QString* motivo)
{
    const qint64 inicio = qint64(bloque) * bloque_;
    // Block 0 is the header: no memo starts there.
    if (bloque == 0 || inicio >= tamanio_) {
        *motivo = QStringLiteral("apunta al bloque %1, fuera del archivo de memos %2 (que tiene %3)")
                      .arg(bloque)
                      .arg(nombre_, cantidad((tamanio_ + bloque_ - 1) / bloque_, "bloque", "bloques"));
        return false;
    }
    if (!archivo_.seek(inicio)) {
        *motivo = QStringLiteral("no se puede leer en %1 (%2)").arg(nombre_, archivo_.errorString());
        return false;
    }

    if (formato_ == Formato::DbaseIV) {
        const QByteArray cab = archivo_.read(8);
        if (cab.size() < 8) {
            *motivo =
                QStringLiteral("está truncado en %1 (falta el encabezado del bloque %2)").arg(nombre_).arg(bloque);
            return false;
        }
        if (quint8(cab[0]) != 0xFF || quint8(cab[1]) != 0xFF || cab[2] != 0x08 || cab[3] != 0x00) {
            *motivo =
                QStringLiteral("apunta al bloque %1 de %2, que no es el comienzo de un memo").arg(bloque).arg(nombre_);
            return false;
        }
        // The length counts the 8 bytes of the block header.
        const quint32 largo = qFromLittleEndian<quint32>(cab.constData() + 4);
        if (largo < 8) {
            *motivo = QStringLiteral("tiene una longitud inválida (%1) en el bloque %2 de %3")
                          .arg(largo)
                          .arg(bloque)
                          .arg(nombre_);
            return false;
        }
        const qint64 esperados = qint64(largo) - 8;
        if (esperados > kMaximo) {
            *motivo = demasiadoGrande(nombre_, bloque);
            return false;
        }
        const qint64 hay = qMax<qint64>(0, tamanio_ - inicio - 8);
        if (esperados > hay) {
            *motivo = QStringLiteral("está truncado en %1 (se esperaban %2 bytes y hay %3)")
                          .arg(nombre_)
                          .arg(esperados)
                          .arg(hay);
            return false;
        }
        *datos = archivo_.read(esperados);
        if (datos->size() != esperados) {
            *motivo = QStringLiteral("no se puede leer en %1 (%2)").arg(nombre_, archivo_.errorString());
            return false;
        }
        return true;
    }

    // dBASE III: the text runs to the first 1A 1A.
    QByteArray acumulado;
    for (;;) {
        const QByteArray trozo = archivo_.read(kTrozo);
        if (trozo.isEmpty()) {
            *motivo = QStringLiteral("está truncado en %1 (falta su marca de fin)").arg(nombre_);
            return false;
        }
        // The mark may straddle two pieces: look from the last byte of the previous one.
        const qint64 desde = qMax<qint64>(0, acumulado.size() - 1);
        acumulado += trozo;
        const qsizetype fin = acumulado.indexOf(QByteArrayLiteral("\x1A\x1A"), desde);
        if (fin >= 0) {
            acumulado.truncate(fin);
            *datos = acumulado;
            return true;
        }
        if (acumulado.size() > kMaximo) {
            *motivo = demasiadoGrande(nombre_, bloque);
            return false;
        }
    }
}

}  // namespace kez::importar
