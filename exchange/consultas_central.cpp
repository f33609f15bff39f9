/*
 * Queries the central unit's web pages for request states, personal results and one request's
 * Korvat state, and shows the outcome to the operator. ObtenerUrl appends a path to each base
 * address read from the url dataset and GETs it, using the HTTP settings and proxy that
 * ConfigurarProxy loads at construction. consultarListado wraps it for the listing queries: it
 * hands the body's lines to a report function, or logs the failure in the state area. EstadoWeb
 * refuses to run while CorreoLibre is false and holds it false until it returns. Status text goes
 * through fijarEstado, which also calls alCambiarEstado when it is set.
 */
#include "exchange/consultas_central.h"

#include "common/dialogos.h"
#include "common/formatos.h"
#include "exchange/estado_central.h"
#include "services/servicios_kez.h"
#include "store/dataset.h"
#include "store/tdm.h"

namespace kez {

namespace {

// Clears CorreoLibre for its lifetime, also when what runs ends early.
class SinCorreo {
public:
    // Sets the flag false on construction. The destructor sets it back to true unconditionally at
    // scope exit, which matches EstadoWeb, the only user, since it creates the guard only after
    // finding the flag true.
    explicit SinCorreo(Tdm& dm) : dm_(dm) { dm_.CorreoLibre = false; }
    ~SinCorreo() { dm_.CorreoLibre = true; }

private:
    Tdm& dm_;
};

}  // namespace

// Built anew on each call; ObtenerUrl sends these headers with every GET.
CabecerasHttp CabecerasConsulta()
{
    return {
        {"User-Agent", "Mozilla/3.0 (compatible)"},
        {"Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"},
        {"Pragma", "no-cache"},
        {"Cache-Control", "no-cache"},
    };
}

ConsultasCentral::ConsultasCentral(Tdm& dm) : dm_(dm) { ConfigurarProxy(); }

void ConsultasCentral::ConfigurarProxy()
{
    // Starts from the stored HTTP settings. The proxy below replaces theirs only when http_proxy
    // is non-blank.
    ajustes_ = LeerAjustesHttp(dm_);
    const QString host = dm_.LeerConfig(QStringLiteral("http_proxy")).trimmed();
    if (host.isEmpty())
        return;
    // A port outside 1..65535 falls back to 80, so http_port 70000 gives a proxy on port 80. The
    // 80 passed to aEntero is its fallback for unreadable text.
    const int puerto = aEntero(dm_.LeerConfig(QStringLiteral("http_port")), 80);
    const QString usuario = dm_.LeerConfig(QStringLiteral("proxy_user")).trimmed();
    // The password is looked up only when a user is configured. If a user is set but the password
    // comes back empty, the operator is asked below, and the proxy is still set with the empty
    // password.
    const QString clave = usuario.isEmpty() ? QString() : dm_.ClaveProxy(usuario);
    ajustes_.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, host,
                                   static_cast<quint16>(puerto > 0 && puerto < 65536 ? puerto : 80), usuario, clave);
    if (!usuario.isEmpty() && clave.isEmpty())
        Dialogos::actual().mensaje(QStringLiteral("Por favor vuelva a poner el usuario y contraseña del proxy.\n\r"
                                                  "Para esto vaya a Utilidades | Configuración | Proxy"));
}

bool ConsultasCentral::ObtenerUrl(const QString& ruta, QString* cuerpo, QString* error)
{
    // Both outputs are cleared first so a caller never sees stale text; on success error ends
    // empty.
    error->clear();
    cuerpo->clear();
    Dataset* url = dm_.url;
    // The url dataset is opened on demand when it is not already active.
    if (!url->activo() && !url->abrir()) {
        *error = QStringLiteral("ERROR: No se pudo abrir la tabla url.dbf");
        return false;
    }
    const int iX = url->definicion().indiceCampo(QStringLiteral("X_URL"));
    // Every record is read as one page, so addresses are tried in the order leerPagina returns
    // them.
    const auto filas = url->leerPagina(0, url->contarRegistros(), nullptr);
    ClienteHttp http(ajustes_);
    for (const auto& fila : filas) {
        const QString base = fila.value(iX).toString().trimmed();
        const QString direccion = base + ruta;
        const RespuestaHttp r = http.get(QUrl(direccion), CabecerasConsulta());
        // The operator's "Cancelar" ends the query, not just this address.
        if (r.falla == RespuestaHttp::Falla::Cancelada) {
            *error = r.error;
            return false;
        }
        // A failed or empty answer only records its error and moves to the next base. If no base
        // succeeds, the caller sees the error of the last one tried.
        if (!r.ok()) {
            *error = QStringLiteral("No hay respuesta en la dirección especificada:\r") + r.error;
            continue;
        }
        if (r.cuerpo.isEmpty()) {
            *error = QStringLiteral("No hay respuesta en la dirección especificada:\r%1 devolvió una respuesta vacía.")
                         .arg(base);
            continue;
        }
        *cuerpo = TextoDeListado(r.cuerpo, r.cuerpoUtf8());
        error->clear();
        return true;
    }
    // Reached when every base failed, or when the table has no records; in that second case error
    // stays empty.
    return false;
}

void ConsultasCentral::fijarEstado(const QString& texto)
{
    estado_ = texto;
    if (alCambiarEstado)
        alCambiarEstado(texto);
}

// Appends the region number to ruta and fetches it. On success the body, split into lines, goes to
// informe and the result is true. On failure the status shows an error, two lines are added to the
// state area, and the result is false. resultados only selects the wording.
bool ConsultasCentral::consultarListado(const QString& ruta, int region, const QString& clase, bool resultados,
                                        void (*informe)(Tdm&, const QStringList&))
{
    AreaEstadoCentral& area = AreaEstadoCentral::de(dm_);
    const QString que = resultados ? QStringLiteral("el resultado") : QStringLiteral("el estado");
    fijarEstado(QStringLiteral("Obteniendo %1 de los pedidos %2 vía Web, por favor espere...").arg(que, clase));
    QString cuerpo, error;
    if (ObtenerUrl(ruta + QString::number(region), &cuerpo, &error)) {
        informe(dm_, PartirLineas(cuerpo));
        return true;
    }
    fijarEstado(QStringLiteral("Error al obtener %1 de los pedidos %2 vía Web...").arg(que, clase));
    // The third argument puts a space after the colon for the state wording and nothing for
    // results.
    area.agregar(QStringLiteral("Error al obtener %1 de los pedidos %2 vía Web:%3")
                     .arg(que, clase, resultados ? QString() : QStringLiteral(" ")));
    area.agregar(QStringLiteral("Mensaje: ") + error);
    return false;
}

void ConsultasCentral::EstadoWeb()
{
    if (!dm_.CorreoLibre) {
        Dialogos::actual().mensaje(
            QStringLiteral("Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes."));
        return;
    }
    SinCorreo guardia(dm_);
    RelojDeArena reloj;
    AreaEstadoCentral::de(dm_).limpiar();
    // corrio records whether any query ran. ultimaBien keeps only the outcome of the last query
    // run, so with both regions set, a failed official query followed by a successful personal one
    // still ends in Listo.
    bool corrio = false, ultimaBien = false;
    // A region code of 0, which is also aEntero's fallback here, skips that query.
    const int cReg = aEntero(dm_.LeerConfig(QStringLiteral("c_reg")), 0);
    if (cReg != 0) {
        corrio = true;
        ultimaBien = consultarListado(QStringLiteral("GetEstReg.asp?reg="), cReg, QStringLiteral("oficiales"), false,
                                      &InformeEstadoOficial);
    }
    const int cRegp = aEntero(dm_.LeerConfig(QStringLiteral("c_regp")), 0);
    if (cRegp != 0) {
        corrio = true;
        ultimaBien = consultarListado(QStringLiteral("GetEstRegp.asp?reg="), cRegp, QStringLiteral("personales"),
                                      false, &InformeEstadoPersonal);
    }
    // With neither region configured, the status text is left untouched.
    if (corrio && ultimaBien)
        fijarEstado(QStringLiteral("Listo"));
}

// Only personal results are queried. Unlike EstadoWeb, this neither checks nor holds CorreoLibre.
void ConsultasCentral::ResultadosWeb()
{
    RelojDeArena reloj;
    AreaEstadoCentral::de(dm_).limpiar();
    const int cRegp = aEntero(dm_.LeerConfig(QStringLiteral("c_regp")), 0);
    if (cRegp == 0)
        return;
    if (consultarListado(QStringLiteral("GetEstResP.asp?reg="), cRegp, QStringLiteral("personales"), true,
                         &InformeResultadoPersonal))
        fijarEstado(QStringLiteral("Listo"));
}

// Returns false only when no PedidoPorCorreo is set. A failed request with an empty error shows
// nothing and still returns true.
bool ConsultasCentral::EstadoPorCorreo()
{
    if (!PedidoPorCorreo)
        return false;
    QString error;
    if (PedidoPorCorreo(dm_, &error))
        Dialogos::actual().mensaje(QStringLiteral("Se ha efectuado la petición de estado exitosamente"));
    else if (!error.isEmpty())
        Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
    return true;
}

void ConsultasCentral::ConsultaKorvat(qint64 pedido, qint64 expediente, qint64 region, const QString& prefijo)
{
    // A zero region or a non-positive file number makes the call a silent no-op.
    if (region == 0 || expediente <= 0)
        return;
    RelojDeArena reloj;
    // For example, prefijo "A", expediente 123, pedido 45 and region 7 give
    // "EstadoKorvat.asp?tram=A123&pedkez=45&regkez=7".
    const QString ruta = QStringLiteral("EstadoKorvat.asp?tram=%1%2&pedkez=%3&regkez=%4")
                             .arg(prefijo)
                             .arg(expediente)
                             .arg(pedido)
                             .arg(region);
    QString cuerpo, error;
    if (!ObtenerUrl(ruta, &cuerpo, &error)) {
        Dialogos::actual().mensaje(QStringLiteral("Error en la comunicación con Kez Central.\rMensaje: ") + error,
                                   Dialogos::Tipo::Error);
        return;
    }
    QString estado, oficina;
    for (const QString& bruta : PartirLineas(cuerpo)) {
        const QString linea = bruta.trimmed();
        // Lines without '=', or starting with it, are skipped. The first ESTADO and the first
        // OFICINA line, matched case-insensitively on the trimmed name, are kept whole, name
        // included, for display.
        const qsizetype igual = linea.indexOf(u'=');
        if (igual <= 0)
            continue;
        const QString nombre = linea.left(igual).trimmed();
        if (estado.isEmpty() && nombre.compare(QLatin1String("ESTADO"), Qt::CaseInsensitive) == 0)
            estado = linea;
        else if (oficina.isEmpty() && nombre.compare(QLatin1String("OFICINA"), Qt::CaseInsensitive) == 0)
            oficina = linea;
    }
    // Both lines are required; if either is missing, the message says the central unit did not
    // report the state.
    if (estado.isEmpty() || oficina.isEmpty()) {
        Dialogos::actual().mensaje(QStringLiteral("Error: Kez Central no ha informado el estado en Korvat"),
                                   Dialogos::Tipo::Error);
        return;
    }
    Dialogos::actual().mensaje(estado + u'\r' + oficina, Dialogos::Tipo::Informacion,
                               QStringLiteral("Estado en Korvat"));
}

}  // namespace kez
