// kez-nfiq: the NFIQ grade of fingerprint pictures, one line each, so our
// grading can be compared with any other implementation.
//   kez-nfiq [--features] IMAGE...   (PGM P5, 8-bit BMP or WSQ, 500 ppi)
// Line: file, grade, result code, minutiae (tab-separated); with --features
// also the eleven features (1-7 whole, 8-11 six decimals) and the five
// output activations (four decimals).
#include "biometrics/imagen_gris.h"
#include "biometrics/nfiq/nfiq.h"
#include "biometrics/wsq/wsq.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

bool leerImagen(const QString& ruta, kez::wsq::Image& imagen, QString& motivo)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        motivo = QStringLiteral("no se puede leer");
        return false;
    }
    const QByteArray datos = f.readAll();
    if (datos.startsWith("BM"))
        return kez::leerBmpGris(datos, imagen, &motivo);
    if (datos.startsWith("P5"))
        return kez::leerPgm(datos, imagen, &motivo);
    if (datos.startsWith("\xff\xa0")) {
        auto r = kez::wsq::decode({reinterpret_cast<const std::uint8_t*>(datos.constData()), std::size_t(datos.size())});
        if (!r.ok) {
            motivo = QString::fromStdString(r.error);
            return false;
        }
        imagen = std::move(r.image);
        return true;
    }
    motivo = QStringLiteral("formato desconocido (se esperaba PGM, BMP o WSQ)");
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    bool rasgos = false;
    int primero = 1;
    if (argc > 1 && std::strcmp(argv[1], "--features") == 0) {
        rasgos = true;
        primero = 2;
    }
    if (primero >= argc) {
        std::fputs("uso: kez-nfiq [--features] IMAGEN...   (PGM P5, BMP de 8 bits o WSQ, 500 ppp)\n", stderr);
        return 2;
    }
    int salida = 0;
    for (int i = primero; i < argc; ++i) {
        const QString ruta = QString::fromLocal8Bit(argv[i]);
        kez::wsq::Image imagen;
        QString motivo;
        if (!leerImagen(ruta, imagen, motivo)) {
            std::fprintf(stderr, "kez-nfiq: %s: %s\n", argv[i], motivo.toLocal8Bit().constData());
            salida = 1;
            continue;
        }
        const kez::nfiq::Result r = kez::nfiq::grade(imagen.pixels.data(), imagen.width, imagen.height);
        std::printf("%s\t%d\t%d\t%d", argv[i], r.grade, r.code, r.minutiae);
        if (rasgos) {
            for (int k = 0; k < 7; ++k)
                std::printf("\t%d", int(r.features[std::size_t(k)]));
            for (int k = 7; k < kez::nfiq::kFeatures; ++k)
                std::printf("\t%.6f", double(r.features[std::size_t(k)]));
            for (float a : r.activations)
                std::printf("\t%.4f", double(a));
        }
        std::printf("\n");
    }
    return salida;
}
