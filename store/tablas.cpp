/*
 * Declares the store's schema in code. Small builders make typed field definitions, and construir
 * assembles the list of tables once into a function-local static. Each DefTabla and DefIndice then
 * writes its own CREATE statements, and lookups find a table by component name or file name.
 * Lookup and calculated fields have no SQL type, and a table with no key name gets no primary
 * index.
 */
#include "store/tablas.h"

#include <QRegularExpression>

namespace kez {

namespace {

// The base builder: a text field with a display width of 0 unless given. Every other builder
// starts from it and then changes the type.
DefCampo T(const char* n, int ancho, const char* etiqueta = "", int visible = 0)
{
    DefCampo c;
    c.nombre = QString::fromLatin1(n);
    c.tipo = TipoCampo::Texto;
    c.ancho = ancho;
    c.etiqueta = QString::fromUtf8(etiqueta);
    c.anchoVisible = visible;
    return c;
}
// Integer fields default to width 4, so tipoSql gives NUMERIC(4).
DefCampo S(const char* n, const char* etiqueta = "", int ancho = 4)
{
    DefCampo c = T(n, ancho, etiqueta);
    c.tipo = TipoCampo::Entero;
    return c;
}
DefCampo N(const char* n, int ancho, const char* etiqueta = "")
{
    DefCampo c = T(n, ancho, etiqueta);
    c.tipo = TipoCampo::Numero;
    return c;
}
// Dates, logicals and blobs carry width 0, because their SQL types take no width.
DefCampo D(const char* n, const char* etiqueta = "")
{
    DefCampo c = T(n, 0, etiqueta);
    c.tipo = TipoCampo::Fecha;
    return c;
}
DefCampo L(const char* n, const char* etiqueta = "")
{
    DefCampo c = T(n, 0, etiqueta);
    c.tipo = TipoCampo::Logico;
    return c;
}
DefCampo B(const char* n, bool visible = true)
{
    DefCampo c = T(n, 0);
    c.tipo = TipoCampo::Binario;
    c.visible = visible;
    return c;
}
// A lookup field: `local` is this table's key, matched against `remota` in `tabla`, and
// `resultado` is shown. The display width defaults to 40.
DefCampo Busq(const char* n, const char* tabla, const char* local, const char* remota,
              const char* resultado, const char* etiqueta = "", int ancho = 40)
{
    DefCampo c = T(n, ancho, etiqueta);
    c.tipo = TipoCampo::Busqueda;
    c.tabla = QString::fromLatin1(tabla);
    c.claveLocal = QString::fromLatin1(local);
    c.claveBusqueda = QString::fromLatin1(remota);
    c.resultado = QString::fromLatin1(resultado);
    return c;
}
DefCampo Calc(const char* n, int ancho)
{
    DefCampo c = T(n, ancho);
    c.tipo = TipoCampo::Calculado;
    return c;
}
// Takes its argument by value and returns a hidden copy.
DefCampo oculto(DefCampo c)
{
    c.visible = false;
    return c;
}

// An empty `indice` means the table gets no primary index in indices().
DefTabla tabla(const char* componente, const char* archivo, const char* indice,
               QList<DefCampo> campos, bool referencia = false,
               QList<DefIndice> busquedas = {})
{
    DefTabla t;
    t.componente = QString::fromLatin1(componente);
    t.archivo = QString::fromLatin1(archivo);
    t.indice = QString::fromLatin1(indice);
    t.campos = std::move(campos);
    t.referencia = referencia;
    t.indicesBusqueda = std::move(busquedas);
    return t;
}

// The parents' list is shared, and its position decides column order. In ped it follows C_PROVCI,
// and in pedp it follows N_DOC.
QList<DefTabla> construir()
{
    // The parents' names of both request kinds, in record order.
    const QList<DefCampo> padres = {
        T("X_NOMPADR1", 15), T("X_NOMPADR2", 15), T("X_NOMPADR3", 15),
        T("X_APEMADR1", 15), T("X_APEMADR2", 15),
        T("X_NOMMADR1", 15), T("X_NOMMADR2", 15), T("X_NOMMADR3", 15),
    };

    QList<DefCampo> ped = {
        N("C_PED", 8, "Código"), T("C_SEXO", 1), T("C_TDOC", 2), S("C_NAC"), S("C_PROV"),
        S("C_ORG"), D("F_PED", "Fecha"), T("X_SEC", 40), T("X_DOM", 80), S("C_CODPOS"),
        T("X_LOC", 40), T("X_DELITO", 80), N("N_PRONT", 10), T("X_APE1", 15, "Apellido"),
        T("X_APE2", 15), T("X_NOM1", 15, "Nombre"), T("X_NOM2", 15), T("X_NOM3", 15),
        D("F_NAC"), S("N_EDAD"), N("N_DOC", 10),
        S("C_PROVCI"),
    };
    ped += padres;
    ped += QList<DefCampo>{
        L("M_ENVIADO"), L("M_CONTESTA"), T("X_OBS", 250), B("B_HUELLA"), S("C_REG"),
        B("B_RESP", false), N("N_EXPE", 10), D("F_CON"), S("C_PRIOR"), T("N_CAUSA", 15, "", 15),
        T("C_EST", 1), S("C_TDEL"), T("C_CARPED", 1),
        Busq("X_EXPP", "prov", "C_PROVCI", "C_PROV", "X_PROV"),
        T("c_clasder", 5), T("c_clasizq", 5), L("M_EXCART51"), L("M_TOMA_TVR"),
        L("M_ESPECIAL"), L("M_MENOR"), T("X_RECHAZO", 225), T("C_VERSION", 10),
        N("N_REF", 10), T("C_PREFIJO", 20, "Prefijo"), T("C_SUFIJO", 20, "Sufijo"),
    };

    QList<DefCampo> pedp = {
        N("C_PED", 8, "Código"), T("C_SEXO", 1), T("C_TDOC", 2), S("C_NAC"), S("C_PROV_S"),
        D("F_PED", "Fecha"), T("X_DOM_S", 50), S("C_CODPOS_S"), T("X_LOC_S", 30),
        T("X_APE1", 15, "Apellido"), T("X_APE2", 15), T("X_NOM1", 15, "Nombre"),
        T("X_NOM2", 15), T("X_NOM3", 15), D("F_NAC"), N("N_DOC", 8),
    };
    pedp += padres;
    pedp += QList<DefCampo>{
        T("X_OBS", 50), S("C_REG"), N("N_EXPE", 10), T("C_EST", 1), T("C_RECHAZO", 18),
        T("N_CERT", 18), S("C_PRIOR"), D("F_CON"), T("C_EXPP", 2), T("C_TPED", 1),
        oculto(T("C_RES", 1)), N("N_RECIBO_E", 8), N("N_RECIBO_M", 8), S("C_BANCO"),
        Calc("c_pedido", 12),
        Busq("x_nac", "nac", "C_NAC", "C_NAC", "X_NAC", "", 40),
        Busq("x_tdoc", "tdoc", "C_TDOC", "C_TDOC", "X_TDOC"),
        Busq("x_expp", "expp", "C_EXPP", "C_EXPP", "X_EXPP"),
        Busq("X_PRIOR", "prior", "C_PRIOR", "C_PRIOR", "X_PRIOR"),
        Busq("X_SEXO", "sexo", "C_SEXO", "C_SEXO", "X_SEXO"),
        T("C_PREFIJO", 20, "Prefijo"), T("C_SUFIJO", 20, "Sufijo"), T("C_TRAM", 1),
        T("C_LOGIN", 10), T("X_OAPE", 15), T("c_clasder", 5), T("c_clasizq", 5),
        L("M_EXCART51"), T("X_RECHAZO", 225), D("F_PAGO"), T("C_PAGO", 32),
        T("C_PAGO_DOMIC", 32), T("C_SEGUR", 10),
        Busq("X_TRAM", "tram", "C_TRAM", "C_TRAM", "X_TRAM", "", 40),
        N("VERIF_ID", 8), T("F_CAPTURA", 20), T("C_VERSION", 10),
        Busq("x_est", "est", "C_EST", "C_EST", "X_EST"),
    };

    // Every search of the windows walks an index, whether it finds or not.
    // A surname is looked up exactly and ignoring case, the first request
    // by number first; names only some records carry are indexed where set.
    auto indice = [](const char* tabla, const char* campo, QStringList otros = {}, bool sinMayusculas = false,
                     bool soloConValor = false) {
        // The name joins the table, the columns and "_SM" for a case-insensitive index. For
        // example, ("ped","N_CAUSA",{"C_PED"},true) gives ped_N_CAUSA_C_PED_SM.
        DefIndice i;
        i.campos = QStringList{QString::fromLatin1(campo)} + otros;
        i.sinMayusculas = sinMayusculas;
        i.soloConValor = soloConValor;
        i.nombre = QStringLiteral("%1_%2%3").arg(QString::fromLatin1(tabla), i.campos.join(u'_'),
                                                 sinMayusculas ? QStringLiteral("_SM") : QString());
        return i;
    };
    // X_APE1 is indexed either case-insensitively with C_PED appended or plainly. The other names
    // get partial indexes over non-null values only.
    auto nombres = [&](const char* tabla, bool apellidoSinMayusculas) {
        return QList<DefIndice>{
            apellidoSinMayusculas ? indice(tabla, "X_APE1", {QStringLiteral("C_PED")}, true) : indice(tabla, "X_APE1"),
            indice(tabla, "X_APE2", {}, false, true),
            indice(tabla, "X_NOM1", {}, false, true),
            indice(tabla, "X_NOM2", {}, false, true),
            indice(tabla, "X_NOM3", {}, false, true),
        };
    };
    // The document, the answer date (purge), the list of requests by their
    // sending and answer flags, and the body (the lists' count follows
    // changes of a body through it).
    QList<DefIndice> busquedasPed = nombres("ped", true);
    // Alongside the name indexes, ped also indexes N_DOC, F_CON, C_ORG, N_CAUSA with C_PED
    // ignoring case, and M_ENVIADO with M_CONTESTA and C_PED.
    busquedasPed << indice("ped", "N_DOC") << indice("ped", "F_CON") << indice("ped", "C_ORG")
                 << indice("ped", "N_CAUSA", {QStringLiteral("C_PED")}, true)
                 << indice("ped", "M_ENVIADO", {QStringLiteral("M_CONTESTA"), QStringLiteral("C_PED")});
    // pedp gets the name indexes plus only N_DOC and F_CON.
    QList<DefIndice> busquedasPedp = nombres("pedp", true);
    busquedasPedp << indice("pedp", "N_DOC") << indice("pedp", "F_CON");

    // File names keep their mixed case, which is why definicionPorArchivo compares ignoring case.
    // The tables with an empty key (sexo, prior, Est) get no primary index.
    QList<DefTabla> r = {
        tabla("sec", "sec.dbf", "C_SEC", {T("C_SEC", 20), N("N_SEC", 10)}),
        tabla("org", "org.DBF", "C_ORG",
              {N("C_ORG", 5, "Código"), T("X_ORG", 80, "Organismo", 40),
               T("X_DOM", 80, "Domicilio", 40), T("X_LOC", 40, "Localidad"), S("C_CODPOS", "CP"),
               Busq("x_prov", "prov", "C_PROV", "C_PROV", "X_PROV", "Provincia"),
               oculto(S("C_PROV", "Provincia"))}),
        tabla("prov", "prov.DBF", "C_PROV", {S("C_PROV"), T("X_PROV", 40)}, true),
        tabla("ped", "PED.DBF", "C_PED", ped, false, busquedasPed),
        tabla("nac", "nac.DBF", "C_NAC", {S("C_NAC"), T("X_NAC", 40)}, true),
        tabla("tdoc", "tdoc.DBF", "C_TDOC", {T("C_TDOC", 2), T("X_TDOC", 20), S("c_export")}, true),
        tabla("sexo", "sexo.DBF", "", {T("C_SEXO", 1), T("X_SEXO", 20)}, true),
        tabla("prior", "prior.DBF", "", {S("C_PRIOR"), T("X_PRIOR", 20)}, true),
        tabla("pedp", "Pedp.DBF", "C_PED", pedp, false, busquedasPedp),
        tabla("sup", "sup.dbf", "C_PED",
              {N("C_PED", 8), S("C_REG"), T("X_APE1", 15, "Apellido"), T("X_APE2", 15),
               T("X_NOM1", 15, "Nombre"), T("X_NOM2", 15), T("X_NOM3", 15), S("C_PROV")},
              false, nombres("sup", false)),
        tabla("Est", "Est.DBF", "", {T("C_EST", 1), T("X_EST", 20)}, true),
        tabla("expp", "expp.dbf", "X_EXPP", {T("C_EXPP", 2), T("X_EXPP", 40)}, true),
        tabla("res", "res.dbf", "C_RES", {T("C_RES", 1), T("x_res", 40)}, true),
        tabla("usu", "usu.dbf", "C_LOGIN",
              {T("C_LOGIN", 10, "Usuario"), T("X_USU", 80, "Descripción"), oculto(T("C_CLAVE", 128))}),
        tabla("estcent", "estcent.DBF", "C_ESTCENT", {S("C_ESTCENT"), T("x_estcent", 40)}, true),
        tabla("tdel", "tdel.dbf", "C_TDEL",
              {S("C_TDEL", "Código"), T("N_LEY", 10, "Ley"), T("N_ART", 10, "Art."),
               T("N_INC", 3, "Inc."), T("X_TDEL", 254, "Descripción del delito"),
               oculto(S("C_TDEL_P"))},
              true),
        tabla("tram", "tram.dbf", "C_TRAM", {T("C_TRAM", 1), T("C_PRIOR", 1), T("X_TRAM", 15)}, true),
        tabla("amb", "amb.dbf", "C_AMB", {T("C_AMB", 20), T("x_amb", 254)}),
        tabla("carped", "carped.DBF", "C_CARPED", {T("C_CARPED", 1), T("X_CARPED", 20)}, true),
        tabla("url", "url.DBF", "N_PRIOR", {S("N_PRIOR", "Prioridad"), T("X_URL", 40, "Url")}),
    };
    // The plain surname index of the requests, which a search ignoring case
    // cannot use.
    for (DefTabla& t : r)
        if (t.componente == QLatin1String("ped") || t.componente == QLatin1String("pedp"))
            t.indicesRetirados << t.componente + QStringLiteral("_X_APE1");
    // The retired names are exactly what the plain X_APE1 index would be called, since indice
    // names it table_X_APE1.
    return r;
}

}  // namespace

// Entero and Numero both become NUMERIC(width). Lookup and calculated fields return an empty
// string.
QString DefCampo::tipoSql() const
{
    switch (tipo) {
    case TipoCampo::Texto: return QStringLiteral("CHAR(%1)").arg(ancho);
    case TipoCampo::Entero:
    case TipoCampo::Numero: return QStringLiteral("NUMERIC(%1)").arg(ancho);
    case TipoCampo::Fecha: return QStringLiteral("DATE");
    case TipoCampo::Logico: return QStringLiteral("BOOLEAN");
    case TipoCampo::Binario: return QStringLiteral("BLOB");
    case TipoCampo::Busqueda:
    case TipoCampo::Calculado: break;
    }
    return {};
}

// The returned pointer points into `campos`. The table lists held in statics keep it valid.
const DefCampo* DefTabla::campo(const QString& nombre) const
{
    const int i = indiceCampo(nombre);
    return i < 0 ? nullptr : &campos[i];
}

// A linear, case-insensitive search that returns the first match, or -1 when there is none.
int DefTabla::indiceCampo(const QString& nombre) const
{
    for (int i = 0; i < campos.size(); ++i)
        if (campos[i].nombre.compare(nombre, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Only fields for which almacenado() is true become columns. Column names go in unquoted, while
// the table name is quoted.
QString DefTabla::sqlCrear() const
{
    QStringList cols;
    for (const auto& c : campos)
        if (c.almacenado())
            cols << QStringLiteral("%1 %2").arg(c.nombre, c.tipoSql());
    return QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(nombreSql(), cols.join(QStringLiteral(", ")));
}

// NOCASE and the NOT NULL filter apply only to the first column. For example, pedp_X_NOM2 gives a
// partial index on X_NOM2 WHERE X_NOM2 IS NOT NULL. IF NOT EXISTS lets the statement run again
// without error.
QString DefIndice::sqlCrear(const QString& tabla) const
{
    QStringList columnas = campos;
    if (sinMayusculas && !columnas.isEmpty())
        columnas.first() += QStringLiteral(" COLLATE NOCASE");
    QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1\" ON \"%2\" (%3)")
                      .arg(nombre, tabla, columnas.join(QStringLiteral(", ")));
    if (soloConValor && !campos.isEmpty())
        sql += QStringLiteral(" WHERE %1 IS NOT NULL").arg(campos.first());
    return sql;
}

// The primary index comes first, named after the SQL table name and the upper-cased key, followed
// by the search indexes.
QList<DefIndice> DefTabla::indices() const
{
    QList<DefIndice> r;
    if (!indice.isEmpty())
        r.append({QStringLiteral("%1_%2").arg(nombreSql(), indice.toUpper()), {indice.toUpper()}});
    return r + indicesBusqueda;
}

// One CREATE INDEX statement per index, in the order that indices() gives.
QStringList DefTabla::sqlIndices() const
{
    QStringList r;
    for (const auto& i : indices())
        r << i.sqlCrear(nombreSql());
    return r;
}

// Built once on first use. It has no file and no key, and since it is not in definicionesTablas,
// definicionTabla never finds it.
const DefTabla& definicionPedBol()
{
    // Money amounts are whole or decimal numbers; dates keep the day only.
    static const DefTabla t = [] {
        QList<DefCampo> c = {
            N("c_pedido", 10), T("c_tped", 1), S("c_banco", "", 5), S("c_tdoc", "", 5), T("c_est", 1),
            T("c_sexo", 1), T("c_prior", 1), T("c_tram", 1), S("c_pais", "", 5), D("f_ped"),
            N("v_monto_e", 19), N("v_monto_m", 19), N("n_recibo_e", 10), T("x_ape1", 15), T("x_ape2", 15),
            T("x_oape", 15), T("x_nom1", 15), T("x_nom2", 15), T("x_nom3", 15), N("n_doc", 10), D("f_nac"),
            T("x_nom1p", 15), T("x_nom2p", 15), T("x_nom3p", 15), T("x_ape1m", 15), T("x_ape2m", 15),
            T("x_nom1m", 15), T("x_nom2m", 15), T("x_nom3m", 15), D("f_entrega"), N("n_expe", 10),
            T("c_expp", 2), T("c_res", 1), N("n_pront", 10), N("n_recibo_m", 10), T("c_ofi", 2),
            T("c_rechazo", 18), N("c_pedkez", 10), S("c_regkez", "", 5), T("c_clasder", 18),
            T("c_clasizq", 18), T("c_carped", 1), T("c_resnom", 1), D("f_fin"), S("n_equipo", "", 5),
            T("c_prefijo", 20), T("c_sufijo", 20), L("m_tramvirtual"), T("username", 255),
            N("c_pedido_pedpen", 10), T("c_tped_pedpen", 1), L("m_exc_art51"), N("n_ident", 10),
            T("x_apenom_ident", 80), T("c_modaltram", 2), T("x_lugar", 80), T("x_presentar_ante", 80),
            T("x_nomape_postal", 80), T("x_direc_solic", 80), S("c_loc_solic", "", 5),
            S("c_prov_solic", "", 5), S("c_codpos_solic", "", 5), T("x_tel_postal", 20),
            T("x_email_postal", 80), S("c_pais_solic", "", 5), T("c_boleta_web", 11), T("c_segur", 10),
            Busq("x_sexo", "sexo", "c_sexo", "C_SEXO", "X_SEXO"),
            Busq("x_nac", "nac", "c_pais", "C_NAC", "X_NAC"),
            // The slip carries the central unit's document code: the local
            // type is the one exported under that code.
            Busq("x_tdoc", "tdoc", "c_tdoc", "c_export", "X_TDOC"),
        };
        return tabla("PedBol", "", "", c);
    }();
    return t;
}

const QList<DefTabla>& definicionesTablas()
{
    // The C++ standard makes this initialisation run once, even with concurrent first calls.
    static const QList<DefTabla> tablas = construir();
    return tablas;
}

// A case-insensitive match on the component name that returns the first hit, or null.
const DefTabla* definicionTabla(const QString& componente)
{
    for (const auto& t : definicionesTablas())
        if (t.componente.compare(componente, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const DefTabla* definicionPorArchivo(const QString& archivo)
{
    for (const auto& t : definicionesTablas())
        if (t.archivo.compare(archivo, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Reads the first number after "(": "CHAR(15)" gives 15, "NUMERIC( 8)" gives 8, and "DATE" gives
// 0.
int anchoDeTipo(const QString& tipoSql)
{
    static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)"));
    const auto m = re.match(tipoSql);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace kez
