#include "windows/informes/rp_compr.h"

#include "store/tdm.h"
#include "windows/informes/hoja_a4.h"


namespace kez {

namespace {

constexpr double kMarcoGrueso = 0.8;  // mm
constexpr double kPad = 4;

QFont subrayada(QFont f)
{
    f.setUnderline(true);
    return f;
}

// The widest narrow module that keeps the code inside `ancho`, at most `modulo`.
double moduloPara(const CodigoBarras39& c, double ancho, double modulo)
{
    if (c.modulos() <= 0)
        return modulo;
    return std::min(modulo, ancho / c.modulos());
}

}  // namespace

TrpCompr::TrpCompr(Tdm& dm) : Informe(dm) { titulo_ = QStringLiteral("ComprobanteKEZ"); }

const QStringList& TrpCompr::camposMTPedP1()
{
    static const QStringList campos = {
        QStringLiteral("X_APE1"),     QStringLiteral("X_APE2"),     QStringLiteral("X_NOM1"),
        QStringLiteral("X_NOM2"),     QStringLiteral("X_NOM3"),     QStringLiteral("X_NOMPADR1"),
        QStringLiteral("X_NOMPADR2"), QStringLiteral("X_NOMPADR3"), QStringLiteral("X_APEMADR1"),
        QStringLiteral("X_APEMADR2"), QStringLiteral("X_NOMMADR1"), QStringLiteral("X_NOMMADR2"),
        QStringLiteral("X_NOMMADR3"),
    };
    return campos;
}

QString TrpCompr::nombres(std::initializer_list<const char*> campos) const
{
    QStringList partes;
    for (const char* c : campos)
        partes << MTPedP1.value(QString::fromLatin1(c));
    return partes.join(u' ');
}

void TrpCompr::rpComprBeforePrint()
{
    const Dataset& p = *dm_.pedp;
    MTPedP1.clear();
    for (const QString& c : camposMTPedP1())
        MTPedP1.insert(c, campo(p, c));

    const QString cPed = campo(p, QStringLiteral("C_PED"));
    const QString cReg = campo(p, QStringLiteral("C_REG"));
    expedidoVisible = !campo(p, QStringLiteral("C_EXPP")).trimmed().isEmpty();
    QRLabelBC1 = QStringLiteral("Regional:%1 - Pedido:%2").arg(cReg, cPed);
    QRLb1 = campo(p, QStringLiteral("C_PREFIJO"));
    QRLb39 = campo(p, QStringLiteral("C_SUFIJO"));
    codigoPedido.setTexto(cPed + u'/' + cReg);
    qrlURL_CERT = dm_.LeerConfigDef(QStringLiteral("URL_CERT"), instalacion().texto(InstalacionInformes::kUrlCert));
    qrlPedBC = cPed;
    qrlRegBC = cReg;
    codigoSeguridad.setTexto(campo(p, QStringLiteral("C_SEGUR")));
    qrlCodSegur = codigoSeguridad.texto();

    v_.sexo = campo(p, QStringLiteral("X_SEXO"));
    v_.nac = campo(p, QStringLiteral("x_nac"));
    v_.fnac = campo(p, QStringLiteral("F_NAC"));
    v_.tdoc = campo(p, QStringLiteral("x_tdoc"));
    v_.doc = campo(p, QStringLiteral("N_DOC"));
    v_.expp = campo(p, QStringLiteral("x_expp"));
    v_.tram = campo(p, QStringLiteral("X_TRAM"));
    v_.fped = campo(p, QStringLiteral("F_PED"));
    v_.pago = campo(p, QStringLiteral("C_PAGO"));
}

void TrpCompr::dibujar(HojaA4& h)
{
    constexpr double kAltoSuperior = 118, kCorte = 123.5, kInicioInferior = 129;
    parteSuperior(h, 0, kAltoSuperior);
    // The cutting line between the two parts.
    h.linea(0, kCorte, HojaA4::kAncho, kCorte, 0.3, Qt::DotLine);
    parteInferior(h, kInicioInferior, HojaA4::kAlto - kInicioInferior);
}

void TrpCompr::parteSuperior(HojaA4& h, double y0, double alto)
{
    const QFont rotulo = fuenteArial(10), dato = fuenteArial(10, true);
    const QFont pago = fuenteCourier(10, true);
    const double ancho = HojaA4::kAncho - 2 * kPad;
    h.marco(QRectF(0, y0, HojaA4::kAncho, alto), kMarcoGrueso);
    h.imagen(QRectF(kPad, y0 + kPad, 24, 16), instalacion().logo());
    h.textoEn(QRectF(30, y0 + 5, HojaA4::kAncho - 60, 6),
              QStringLiteral("Comprobante del Trámite de Antecedentes Penales"), subrayada(fuenteArial(12, true)),
              Qt::AlignCenter);

    // The request's bar code at the right, its label under it.
    const QRectF zona(118, y0 + 14, 68, 12);
    const double modulo = moduloPara(codigoPedido, zona.width() - 6, 0.33);
    const double anchoCodigo = codigoPedido.modulos() * modulo;
    h.codigo(QRectF(zona.center().x() - anchoCodigo / 2, zona.top(), anchoCodigo, zona.height()), codigoPedido);
    h.textoEn(QRectF(zona.left(), zona.bottom() + 1, zona.width(), 4.5), QRLabelBC1, fuenteArial(9),
              Qt::AlignCenter);

    // Three columns where a line holds three values.
    constexpr double kCol2 = 58, kCol3 = 110, kPaso = 7.5;
    double y = y0 + 34;
    const double xa = kPad;
    h.par(xa, y, QStringLiteral("Apellido(s):"), nombres({"X_APE1", "X_APE2"}), rotulo, dato, ancho);
    y += kPaso;
    h.par(xa, y, QStringLiteral("Nombre(s):"), nombres({"X_NOM1", "X_NOM2", "X_NOM3"}), rotulo, dato, ancho);
    y += kPaso;
    h.par(xa, y, QStringLiteral("Sexo:"), v_.sexo, rotulo, dato, kCol2 - xa - 2);
    h.par(kCol2, y, QStringLiteral("Nacionalidad"), v_.nac, rotulo, dato, kCol3 - kCol2 - 2);
    h.par(kCol3, y, QStringLiteral("Fecha de Nacimiento:"), v_.fnac, rotulo, dato, HojaA4::kAncho - kPad - kCol3);
    y += kPaso;
    h.par(xa, y, QStringLiteral("Tipo de Documento:"), v_.tdoc, rotulo, dato, kCol2 - xa - 2);
    {
        // Prefix, number and suffix side by side; an empty one takes no room.
        QStringList numero;
        for (const QString& parte : {QRLb1, v_.doc, QRLb39})
            if (!parte.isEmpty())
                numero << parte;
        h.par(kCol2, y, QStringLiteral("Número"), numero.join(u' '), rotulo, dato, kCol3 - kCol2 - 2);
    }
    if (expedidoVisible)
        h.par(kCol3, y, QStringLiteral("Expedido Por:"), v_.expp, rotulo, dato, HojaA4::kAncho - kPad - kCol3);
    y += kPaso;
    h.par(xa, y, QStringLiteral("Nombres Padre:"), nombres({"X_NOMPADR1", "X_NOMPADR2", "X_NOMPADR3"}), rotulo,
          dato, ancho);
    y += kPaso;
    h.par(xa, y, QStringLiteral("Apellidos Madre:"), nombres({"X_APEMADR1", "X_APEMADR2"}), rotulo, dato, ancho);
    y += kPaso;
    h.par(xa, y, QStringLiteral("Nombre Madre:"), nombres({"X_NOMMADR1", "X_NOMMADR2", "X_NOMMADR3"}), rotulo,
          dato, ancho);
    y += kPaso;
    h.par(xa, y, QStringLiteral("Tipo de Trámite:"), v_.tram, rotulo, dato, 80);
    h.par(90, y, QStringLiteral("Fecha de inicio del Trámite:"), v_.fped, rotulo, dato, HojaA4::kAncho - kPad - 90);
    y += kPaso;
    h.par(xa, y, QStringLiteral("Comprobante de pago:"), v_.pago, rotulo, pago, ancho);

    // The citizen signs here.
    const double yFirma = y0 + alto - 10;
    h.linea(118, yFirma, 182, yFirma, 0.25);
    h.textoEn(QRectF(118, yFirma + 0.8, 64, 4.5), QStringLiteral("Firma del Solicitante"), fuenteArial(9),
              Qt::AlignCenter);
}

void TrpCompr::parteInferior(HojaA4& h, double y0, double alto)
{
    const InstalacionInformes& ins = instalacion();
    const QFont rotulo = fuenteArial(10), dato = fuenteArial(10, true);
    const double ancho = HojaA4::kAncho - 2 * kPad;
    h.imagen(QRectF(kPad, y0 + kPad, 24, 16), ins.logo());
    h.textoEn(QRectF(30, y0 + 5, HojaA4::kAncho - 60, 6),
              QStringLiteral("Comprobante del Trámite de Antecedentes Penales"), subrayada(fuenteArial(12, true)),
              Qt::AlignCenter);
    h.textoEn(QRectF(30, y0 + 12, HojaA4::kAncho - 60, 6), QStringLiteral("Iniciado en una sucursal KEZ"),
              fuenteArial(12, true), Qt::AlignCenter);

    double y = y0 + 23;
    h.par(kPad, y, QStringLiteral("Pedido:"), qrlPedBC, fuenteArial(12), fuenteArial(12, true), 60);
    h.par(70, y, QStringLiteral("Regional:"), qrlRegBC, fuenteArial(12), fuenteArial(12, true), 60);

    // The security code, centred, with the text it holds under it.
    y += 9;
    h.textoEn(QRectF(0, y, HojaA4::kAncho, 5), QStringLiteral("Código de Seguridad:"), rotulo, Qt::AlignCenter);
    y += 6;
    const double modulo = moduloPara(codigoSeguridad, ancho - 10, 0.33);
    const double anchoCodigo = codigoSeguridad.modulos() * modulo;
    h.codigo(QRectF((HojaA4::kAncho - anchoCodigo) / 2, y, anchoCodigo, 13), codigoSeguridad);
    y += 14;
    h.textoEn(QRectF(0, y, HojaA4::kAncho, 5), qrlCodSegur, fuenteCourier(11), Qt::AlignCenter);

    y += 8;
    h.par(kPad, y, QStringLiteral("Comprobante de pago:"), v_.pago, rotulo, fuenteCourier(10, true), ancho);
    y += 7;
    h.par(kPad, y, QStringLiteral("Tipo de Trámite:"), v_.tram, rotulo, dato, 80);
    h.par(90, y, QStringLiteral("Fecha de inicio del Trámite:"), v_.fped, rotulo, dato, HojaA4::kAncho - kPad - 90);

    // Where the citizen fetches the certificate.
    y += 9;
    {
        double x = kPad;
        x += h.texto(x, y, QStringLiteral("Para acceder al certificado ingrese a:"), rotulo) + 1.5;
        x += h.texto(x, y, ins.texto(InstalacionInformes::kSitioWeb), dato, 60) + 1.5;
        x += h.texto(x, y, QStringLiteral("o también:"), rotulo) + 1.5;
        h.texto(x, y, qrlURL_CERT, dato, std::max(10.0, HojaA4::kAncho - kPad - x));
    }
    y += 5;
    h.texto(kPad, y, QStringLiteral("y desde el menú elegir la opción KEZ"), rotulo);

    // The notice, line by line as the printed form has it.
    y += 9;
    const QFont aviso = fuenteArial(8);
    const double paso = h.altoLinea(aviso);
    y += h.parrafo(QRectF(kPad, y, ancho, 3 * paso), ins.texto(InstalacionInformes::kVigencia), aviso);
    for (const QString& linea : {
             QStringLiteral("La responsabilidad respecto a la conservación y guarda del Comprobante del Trámite "
                            "de Antecedentes Penales es exclusiva del titular del"),
             QStringLiteral("trámite. La entrega del mismo implica expresamente la manifestación de voluntad para "
                            "que un tercero pueda acceder a la información solicitada."),
             QString(),
             QStringLiteral("IMPORTANTE: En caso de extravío del Comprobante del Trámite de Antecedentes Penales "
                            "concurrir personalmente con el"),
             QStringLiteral("Documento de Identidad al lugar donde se inició el trámite."),
             QString(),
             ins.texto(InstalacionInformes::kContacto),
         }) {
        h.texto(kPad, y, linea, aviso, ancho);
        y += paso;
    }
    // The frame closes under the notice, within the page.
    h.marco(QRectF(0, y0, HojaA4::kAncho, std::min(alto, y + kPad - y0)), kMarcoGrueso);
}

}  // namespace kez
