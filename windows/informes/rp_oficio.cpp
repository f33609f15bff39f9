#include "windows/informes/rp_oficio.h"

#include "store/tdm.h"
#include "windows/informes/hoja_a4.h"

#include <QLocale>

namespace kez {

namespace {

// A column of a query row by name, as printed.
QString columna(const Consulta& q, const QVector<QVariant>& fila, const char* nombre)
{
    const QStringList nombres = q.nombresColumnas();
    for (qsizetype i = 0; i < nombres.size() && i < fila.size(); ++i)
        if (nombres[i].compare(QLatin1String(nombre), Qt::CaseInsensitive) == 0) {
            QString t = fila[i].toString();
            while (t.endsWith(u' '))
                t.chop(1);
            return t;
        }
    return {};
}

QString unir(const Consulta& q, const QVector<QVariant>& fila, std::initializer_list<const char*> campos)
{
    QStringList partes;
    for (const char* c : campos)
        partes << columna(q, fila, c);
    return partes.join(u' ');
}

// The aliases start 3 screen pixels (96 dpi) after the names.
constexpr double kHuecoAlias = 3 * 25.4 / 96;

}  // namespace

TrpOficio::TrpOficio(Tdm& dm) : Informe(dm) {}

QString TrpOficio::fechaLarga(const QDate& fecha)
{
    return QLocale(QLocale::Spanish, QLocale::Argentina).toString(fecha, QStringLiteral("dd 'de' MMMM 'de' yyyy"));
}

void TrpOficio::QuickRepBeforePrint()
{
    const Dataset& ped = *dm_.ped;
    const qlonglong cPed = ped.valor(QStringLiteral("C_PED")).toLongLong();
    dm_.qConsulta->cerrar();
    dm_.qSup->cerrar();
    qrlbApe.clear();
    qrlbApeSup.clear();
    qrlbNom.clear();
    qrlbNomSup.clear();
    qrlbNomPadr.clear();
    qrlbApeMadr.clear();
    qrlbNomMadr.clear();

    // A request without a number has no stored names nor aliases yet.
    if (cPed > 0) {
        dm_.qConsulta->setSql(QStringLiteral("SELECT * FROM ped WHERE c_ped = :c_ped"));
        dm_.qConsulta->setParametro(QStringLiteral("c_ped"), cPed);
        dm_.qConsulta->abrir();
        dm_.qSup->setSql(QStringLiteral("SELECT * FROM sup WHERE c_ped = :c_ped"));
        dm_.qSup->setParametro(QStringLiteral("c_ped"), cPed);
        dm_.qSup->abrir();
        const Consulta& sup = *dm_.qSup;
        for (const auto& fila : sup.leerPagina(0, sup.contar())) {
            qrlbApeSup += QStringLiteral(" o  ") + unir(sup, fila, {"X_APE1", "X_APE2"});
            qrlbNomSup += QStringLiteral(" o  ") + unir(sup, fila, {"X_NOM1", "X_NOM2", "X_NOM3"});
        }
    }

    // The fields the request window shows in upper case print so.
    LugarYFecha = campo(ped, QStringLiteral("X_LOC")).toUpper() + QStringLiteral(", ")
                  + fechaLarga(ped.valor(QStringLiteral("F_PED")).toDate());

    if (dm_.qConsulta->activa()) {
        const Consulta& q = *dm_.qConsulta;
        const auto filas = q.leerPagina(0, 1);
        if (!filas.isEmpty()) {
            const auto& f = filas.first();
            qrlbApe = unir(q, f, {"X_APE1", "X_APE2"});
            qrlbNom = unir(q, f, {"X_NOM1", "X_NOM2", "X_NOM3"});
            qrlbNomPadr = unir(q, f, {"X_NOMPADR1", "X_NOMPADR2", "X_NOMPADR3"});
            qrlbApeMadr = unir(q, f, {"X_APEMADR1", "X_APEMADR2"});
            qrlbNomMadr = unir(q, f, {"X_NOMMADR1", "X_NOMMADR2", "X_NOMMADR3"});
        }
    }

    // The code descriptions the request window shows beside each code.
    const QVariant cOrg = ped.valor(QStringLiteral("C_ORG"));
    v_.org = descripcion(QStringLiteral("org"), QStringLiteral("C_ORG"), cOrg, QStringLiteral("X_ORG"));
    v_.prov = descripcion(QStringLiteral("prov"), QStringLiteral("C_PROV"),
                          descripcion(QStringLiteral("org"), QStringLiteral("C_ORG"), cOrg, QStringLiteral("C_PROV")),
                          QStringLiteral("X_PROV"));
    v_.sec = campo(ped, QStringLiteral("X_SEC")).toUpper();
    v_.dom = campo(ped, QStringLiteral("X_DOM"));
    v_.loc = campo(ped, QStringLiteral("X_LOC")).toUpper();
    v_.tdel = descripcion(QStringLiteral("tdel"), QStringLiteral("C_TDEL"), ped.valor(QStringLiteral("C_TDEL")),
                          QStringLiteral("X_TDEL"));
    v_.causa = campo(ped, QStringLiteral("N_CAUSA"));
    v_.sexo = descripcion(QStringLiteral("sexo"), QStringLiteral("C_SEXO"), ped.valor(QStringLiteral("C_SEXO")),
                          QStringLiteral("X_SEXO"));
    v_.fnac = campo(ped, QStringLiteral("F_NAC"));
    v_.edad = campo(ped, QStringLiteral("N_EDAD"));
    v_.nac = descripcion(QStringLiteral("nac"), QStringLiteral("C_NAC"), ped.valor(QStringLiteral("C_NAC")),
                         QStringLiteral("X_NAC"));
    v_.doc = campo(ped, QStringLiteral("N_DOC"));
    v_.expp = ped.esNulo(QStringLiteral("C_PROVCI")) ? QString() : campo(ped, QStringLiteral("X_EXPP"));
}

void TrpOficio::dibujar(HojaA4& h)
{
    const InstalacionInformes& ins = instalacion();
    const QFont etiqueta = fuenteArial(8);
    const QFont valor = fuenteArial(10);
    const QFont encabezado = fuenteArial(10, true);

    // Page header.
    h.imagen(QRectF(0, 0, 28, 22), ins.logo());
    h.texto(32, 2, ins.texto(InstalacionInformes::kEncabezado1), fuenteArial(11, true), 100);
    h.texto(32, 7, ins.texto(InstalacionInformes::kEncabezado2), fuenteArial(11, true), 100);
    // The office as the configuration names it; the installation's wording
    // only while none is set.
    const QString oficina = dm_.LeerConfig(QStringLiteral("x_reg")).trimmed();
    h.texto(32, 12.5, oficina.isEmpty() ? ins.texto(InstalacionInformes::kRegistro) : oficina, fuenteArial(10), 100);
    h.textoEn(QRectF(60, 26, HojaA4::kAncho - 60, 6), LugarYFecha, fuenteTimes(12),
              Qt::AlignRight | Qt::AlignVCenter);

    // The letter body: ruled boxes, a label on top and the value under it.
    constexpr double kFila = 11, kCabecera = 7, kPad = 1.5;
    double y = 36;
    auto celda = [&](double x, double ancho, double alto, const QString& rotulo, const QString& dato) {
        h.marco(QRectF(x, y, ancho, alto));
        h.texto(x + kPad, y + 0.8, rotulo, etiqueta, ancho - 2 * kPad);
        h.texto(x + kPad, y + 4.8, dato, valor, ancho - 2 * kPad);
    };
    auto cabecera = [&](const QString& rotulo, double alto, const QFont& fuente) {
        h.marco(QRectF(0, y, HojaA4::kAncho, alto));
        h.textoEn(QRectF(kPad, y, HojaA4::kAncho - 2 * kPad, alto), rotulo, fuente, Qt::AlignCenter);
        y += alto;
    };
    // A name line whose aliases continue it after a small gap.
    auto nombres = [&](const QString& rotulo, const QString& propio, const QString& alias) {
        h.marco(QRectF(0, y, HojaA4::kAncho, kFila));
        h.texto(kPad, y + 0.8, rotulo, etiqueta);
        const double disponible = HojaA4::kAncho - 2 * kPad;
        const double anchoPropio = h.anchoTexto(propio, valor), anchoAlias = h.anchoTexto(alias, valor);
        const double total = anchoPropio + kHuecoAlias + anchoAlias;
        const double factor = total > disponible ? disponible / total : 1.0;
        const double fin = kPad + h.texto(kPad, y + 4.8, propio, valor, anchoPropio * factor);
        h.texto(fin + kHuecoAlias * factor, y + 4.8, alias, valor, anchoAlias * factor);
        y += kFila;
    };

    cabecera(QStringLiteral("PEDIDO DE INFORMES SOBRE CONDENAS  Y PROCESOS PENDIENTES"), 10,
             fuenteArial(12, true));
    cabecera(QStringLiteral("ORGANISMO REQUIRENTE"), kCabecera, encabezado);
    celda(0, 120, kFila, QStringLiteral("Fuero de Competencia - Nro."), v_.org);
    celda(120, 70, kFila, QStringLiteral("Secretaria:"), v_.sec);
    y += kFila;
    celda(0, 85, kFila, QStringLiteral("Calle - Nº:"), v_.dom);
    celda(85, 55, kFila, QStringLiteral("Localidad:"), v_.loc);
    celda(140, 50, kFila, QStringLiteral("Provincia:"), v_.prov);
    y += kFila;
    cabecera(QStringLiteral("DATOS DEL CAUSANTE"), kCabecera, encabezado);
    {
        // The offence description may take several lines.
        constexpr double kAlto = 17;
        h.marco(QRectF(0, y, 140, kAlto));
        h.texto(kPad, y + 0.8, QStringLiteral("Motivo de la Solicitud / Delito Imputado: "), etiqueta);
        h.parrafo(QRectF(kPad, y + 4.8, 140 - 2 * kPad, kAlto - 5), v_.tdel, valor);
        celda(140, 50, kAlto, QStringLiteral("Causa Nº."), v_.causa);
        y += kAlto;
    }
    nombres(QStringLiteral("Apellido(s):"), qrlbApe, qrlbApeSup);
    nombres(QStringLiteral("Nombre(s):"), qrlbNom, qrlbNomSup);
    celda(0, 60, kFila, QStringLiteral("Sexo:"), v_.sexo);
    celda(60, 65, kFila, QStringLiteral("Fecha de Nacimiento:"), v_.fnac);
    celda(125, 65, kFila, QStringLiteral("o Edad Presunta:"), v_.edad);
    y += kFila;
    celda(0, 60, kFila, QStringLiteral("Nacionalidad:"), v_.nac);
    celda(60, 65, kFila, QStringLiteral("D.N.I:"), v_.doc);
    celda(125, 65, kFila, QStringLiteral("Exp. Por:"), v_.expp);
    y += kFila;
    celda(0, HojaA4::kAncho, kFila, QStringLiteral("Nombres del Padre:"), qrlbNomPadr);
    y += kFila;
    celda(0, HojaA4::kAncho, kFila, QStringLiteral("Apellidos de la Madre:"), qrlbApeMadr);
    y += kFila;
    celda(0, HojaA4::kAncho, kFila, QStringLiteral("Nombres de la Madre:"), qrlbNomMadr);
    y += kFila;

    // Room for the body's stamp and the officer's signature.
    constexpr double kFirmas = 45;
    for (const auto& [x, rotulo] : {std::pair{0.0, QStringLiteral("Sello del Organismo")},
                                    std::pair{HojaA4::kAncho / 2, QStringLiteral("Firma del Oficiante")}}) {
        h.marco(QRectF(x, y, HojaA4::kAncho / 2, kFirmas));
        h.textoEn(QRectF(x, y + 1, HojaA4::kAncho / 2, 5), rotulo, fuenteArial(9, true), Qt::AlignCenter);
    }
}

}  // namespace kez
