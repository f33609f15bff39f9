#include "windows/informes/rp_contes_priv.h"

#include "common/formatos.h"
#include "common/reloj.h"
#include "store/tdm.h"
#include "windows/informes/hoja_a4.h"

namespace kez {

TrpContesPriv::TrpContesPriv(Tdm& dm) : Informe(dm) {}

void TrpContesPriv::rpContesPrivBeforePrint()
{
    const Dataset& p = *dm_.pedp;
    auto unir = [&](std::initializer_list<const char*> campos) {
        QStringList partes;
        for (const char* c : campos)
            partes << campo(p, QString::fromLatin1(c));
        return partes.join(u' ');
    };
    lugarYFecha = instalacion().texto(InstalacionInformes::kCiudadCentral) + QStringLiteral(", ")
                  + fechaATexto(Reloj::actual().hoy());
    cPed = campo(p, QStringLiteral("C_PED"));
    nExpe = campo(p, QStringLiteral("N_EXPE"));
    apellidos = unir({"X_APE1", "X_APE2"});
    nombres = unir({"X_NOM1", "X_NOM2", "X_NOM3"});
    nCert = campo(p, QStringLiteral("N_CERT"));
    obs = campo(p, QStringLiteral("X_OBS"));
    resultado = descripcion(QStringLiteral("res"), QStringLiteral("C_RES"), p.valor(QStringLiteral("C_RES")),
                            QStringLiteral("x_res"));
}

void TrpContesPriv::dibujar(HojaA4& h)
{
    const InstalacionInformes& ins = instalacion();
    const QFont rotulo = fuenteArial(12), dato = fuenteArial(12, true);
    constexpr double kAncho = HojaA4::kAncho;

    h.imagen(QRectF(0, 0, 28, 22), ins.logo());
    h.texto(32, 2, ins.texto(InstalacionInformes::kEncabezado1), fuenteArial(11, true), 100);
    h.texto(32, 7, ins.texto(InstalacionInformes::kEncabezado2), fuenteArial(11, true), 100);
    // At the right, under the heading's height: a long city name keeps its size.
    h.textoEn(QRectF(40, 26, kAncho - 40, 6), lugarYFecha, rotulo, Qt::AlignRight | Qt::AlignVCenter);

    h.textoEn(QRectF(0, 40, kAncho, 10), QStringLiteral("Contestación de Pedido Personal"), fuenteTimes(16),
              Qt::AlignCenter);

    constexpr double kPaso = 11;
    double y = 62;
    h.par(0, y, QStringLiteral("Código de Pedido"), cPed, rotulo, dato, 90);
    h.par(95, y, QStringLiteral("Número de Expediente"), nExpe, rotulo, dato, kAncho - 95);
    y += kPaso;
    h.par(0, y, QStringLiteral("Apellidos:"), apellidos, rotulo, dato, kAncho);
    y += kPaso;
    h.par(0, y, QStringLiteral("Nombres:"), nombres, rotulo, dato, kAncho);
    y += kPaso + 4;
    h.textoEn(QRectF(0, y, kAncho, 7), QStringLiteral("Pedido de Antecedentes enviado por carta Certificada"),
              dato, Qt::AlignCenter);
    y += kPaso + 4;
    h.par(0, y, QStringLiteral("Número de Carta Certificada:"), nCert, rotulo, dato, kAncho);
    y += kPaso;
    {
        // Observations may run over one line.
        const double ancho = h.texto(0, y, QStringLiteral("Observaciones:"), rotulo) + 1.5;
        h.parrafo(QRectF(ancho, y, kAncho - ancho, 3 * h.altoLinea(dato)), obs, dato);
    }
    y += kPaso + 6;
    h.par(0, y, QStringLiteral("Resultado:"), resultado, rotulo, dato, kAncho);
}

}  // namespace kez
