#include "tests/store/importar/dbf_prueba.h"

#include <QFile>
#include <QStringEncoder>
#include <QtEndian>

namespace kez::prueba::dbf {

Dbt::Dbt(Formato formato, int bloque)
    : formato_(formato)
    , bloque_(formato == Formato::III ? 512 : bloque)
{
    bytes_ = QByteArray(bloque_, '\0');
    if (formato_ == Formato::III)
        bytes_[16] = 0x03;
    else
        qToLittleEndian<quint16>(quint16(bloque_), bytes_.data() + 20);
    qToLittleEndian<quint32>(1, bytes_.data());
}

quint32 Dbt::agregar(const QByteArray& datos)
{
    const quint32 bloque = quint32(bytes_.size() / bloque_);
    QByteArray memo;
    if (formato_ == Formato::III) {
        memo = datos + "\x1A\x1A";
    } else {
        memo = QByteArray("\xFF\xFF\x08\x00", 4) + QByteArray(4, '\0') + datos;
        qToLittleEndian<quint32>(quint32(datos.size() + 8), memo.data() + 4);
    }
    memo += QByteArray((bloque_ - memo.size() % bloque_) % bloque_, '\0');
    bytes_ += memo;
    qToLittleEndian<quint32>(quint32(bytes_.size() / bloque_), bytes_.data());
    return bloque;
}

QByteArray Tabla::bytes() const
{
    const bool dbase7 = (version & 0x07) == 4;
    const int primerCampo = dbase7 ? 68 : 32;
    const int descriptor = dbase7 ? 48 : 32;
    int largo = 1;
    for (const auto& c : campos)
        largo += c.ancho;

    QByteArray b(primerCampo + descriptor * campos.size() + 1, '\0');
    b[0] = char(version);
    b[1] = 124;  // 2024-05-17
    b[2] = 5;
    b[3] = 17;
    qToLittleEndian<quint32>(registrosDeclarados.value_or(quint32(registros.size())), b.data() + 4);
    qToLittleEndian<quint16>(quint16(b.size()), b.data() + 8);
    qToLittleEndian<quint16>(longitudDeclarada.value_or(quint16(largo)), b.data() + 10);
    b[29] = char(idioma);
    if (dbase7)
        b.replace(32, driver.size(), driver);
    for (int i = 0; i < campos.size(); ++i) {
        const Campo& c = campos[i];
        const int p = primerCampo + descriptor * i;
        b.replace(p, c.nombre.size(), c.nombre);
        b[p + (dbase7 ? 32 : 11)] = c.tipo;
        b[p + (dbase7 ? 33 : 16)] = char(c.ancho);
        b[p + (dbase7 ? 34 : 17)] = char(c.decimales);
    }
    b[b.size() - 1] = 0x0D;

    for (int r = 0; r < registros.size(); ++r) {
        b += borrados.contains(r) ? '*' : ' ';
        for (int i = 0; i < campos.size(); ++i) {
            const Campo& c = campos[i];
            QByteArray v = registros[r].value(i).left(c.ancho);
            const QByteArray relleno(c.ancho - v.size(), ' ');
            const bool aLaDerecha = c.tipo == 'N' || c.tipo == 'F' || c.tipo == 'M' || c.tipo == 'B' || c.tipo == 'G';
            b += aLaDerecha ? relleno + v : v + relleno;
        }
    }
    b += '\x1A';
    return b;
}

QByteArray puntero(quint32 bloque, int ancho)
{
    if (ancho == 4) {
        QByteArray b(4, '\0');
        qToLittleEndian<quint32>(bloque, b.data());
        return b;
    }
    return QByteArray::number(bloque).rightJustified(ancho, ' ');
}

QByteArray cp1252(const QString& texto)
{
    QStringEncoder e("windows-1252");
    return e.encode(texto);
}

bool escribir(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace kez::prueba::dbf
