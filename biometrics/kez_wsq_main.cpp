// kez-wsq: our WSQ codec from the command line, so outside tools can check
// what it writes and what it reads.
//   kez-wsq encode [--rate R] IN OUT.wsq   (IN: PGM P5 or 8-bit BMP)
//   kez-wsq decode IN.wsq OUT              (OUT: .bmp writes BMP, else PGM)
#include "biometrics/imagen_gris.h"
#include "biometrics/wsq/wsq.h"
#include "biometrics/wsq_operaciones.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

int uso()
{
    std::fputs("uso: kez-wsq encode [--rate R] ENTRADA SALIDA.wsq\n"
               "     kez-wsq decode ENTRADA.wsq SALIDA\n"
               "ENTRADA de encode: PGM (P5) o BMP de 8 bits; SALIDA de decode: .bmp o PGM.\n",
               stderr);
    return 2;
}

int error(const QString& texto)
{
    std::fprintf(stderr, "kez-wsq: %s\n", texto.toLocal8Bit().constData());
    return 1;
}

bool leer(const QString& ruta, QByteArray& datos)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    datos = f.readAll();
    return true;
}

bool escribir(const QString& ruta, const QByteArray& datos)
{
    QSaveFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size() && f.commit();
}

int codificar(const QString& entrada, const QString& salida, double tasa)
{
    QByteArray datos;
    if (!leer(entrada, datos))
        return error(QStringLiteral("no se puede leer ") + entrada);
    kez::wsq::Image imagen;
    QString motivo;
    const bool leida = datos.startsWith("BM") ? kez::leerBmpGris(datos, imagen, &motivo)
                                              : kez::leerPgm(datos, imagen, &motivo);
    if (!leida)
        return error(entrada + QStringLiteral(": ") + motivo);
    kez::wsq::EncodeOptions opciones;
    opciones.bitRate = tasa;
    const auto r = kez::wsq::encode(imagen.pixels, imagen.width, imagen.height, opciones);
    if (!r.ok)
        return error(QString::fromStdString(r.error));
    if (!escribir(salida, QByteArray(reinterpret_cast<const char*>(r.data.data()), qsizetype(r.data.size()))))
        return error(QStringLiteral("no se puede escribir ") + salida);
    return 0;
}

int decodificar(const QString& entrada, const QString& salida)
{
    QByteArray datos;
    if (!leer(entrada, datos))
        return error(QStringLiteral("no se puede leer ") + entrada);
    const auto r = kez::wsq::decode({reinterpret_cast<const std::uint8_t*>(datos.constData()), std::size_t(datos.size())});
    if (!r.ok)
        return error(entrada + QStringLiteral(": ") + QString::fromStdString(r.error));
    const bool bmp = salida.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
    if (!escribir(salida, bmp ? kez::escribirBmpGris(r.image) : kez::escribirPgm(r.image)))
        return error(QStringLiteral("no se puede escribir ") + salida);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return uso();
    const char* orden = argv[1];
    if (std::strcmp(orden, "encode") == 0) {
        double tasa = kez::kTasaWsq;
        int i = 2;
        if (argc > i + 1 && std::strcmp(argv[i], "--rate") == 0) {
            bool ok = false;
            tasa = QString::fromLocal8Bit(argv[i + 1]).toDouble(&ok);
            if (!ok || !(tasa > 0.0))
                return error(QStringLiteral("tasa de bits inválida"));
            i += 2;
        }
        if (argc != i + 2)
            return uso();
        return codificar(QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1]), tasa);
    }
    if (std::strcmp(orden, "decode") == 0 && argc == 4)
        return decodificar(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return uso();
}
