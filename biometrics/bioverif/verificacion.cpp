#include "biometrics/bioverif/verificacion.h"

#include "biometrics/imagen_gris.h"
#include "biometrics/lector/finger_scan.h"
#include "biometrics/wsq_operaciones.h"

namespace kez {

QString base64Huella(const QByteArray& datos)
{
    if (datos.isEmpty())
        return {};
    // 2736 is a multiple of 3, so the blocks join without padding between
    // them and the line is the plain encoding of the whole.
    constexpr qsizetype kBloque = 2736;
    QByteArray texto;
    texto.reserve((datos.size() + 2) / 3 * 4 + 2);
    for (qsizetype i = 0; i < datos.size(); i += kBloque)
        texto += datos.mid(i, kBloque).toBase64();
    texto += "\r\n";
    return QString::fromLatin1(texto);
}

bool huellaParaVerificar(const QByteArray& bmp, bool flipHor, bool flipVer, wsq::Image& imagen)
{
    if (!leerBmpGris(bmp, imagen))
        return false;
    voltearHuella(imagen, flipHor, flipVer);
    return true;
}

QString wsqBase64(const wsq::Image& imagen)
{
    QByteArray datos;
    int tam = 0;
    if (!CompressToWsq(imagen, datos, tam) || tam <= 0)
        return {};
    return base64Huella(datos.left(tam));
}

}  // namespace kez
