/*
 * Builds SOAP clients for five web-service interfaces of the central web server from a
 * ConfigServicios read from the installation's configuration. Each concrete class privately
 * inherits Servicio, which holds one ClienteSoap bound either to an explicit address or to the
 * configured root plus the interface's path, with the root as XML namespace; each method only
 * names the operation and its parameters. deRaiz validates the root and records an error instead
 * of failing, so a bad configuration shows up as a failed Resultado on the first call. The Tdm
 * overloads read the configuration on every factory call and forward to the ConfigServicios
 * overloads, which pass the address through conDireccion first.
 */
#include "services/servicios_kez.h"

#include "common/carpeta.h"
#include "common/formatos.h"
#include "common/reloj.h"
#include "store/tdm.h"

#include <QDir>

namespace kez {

namespace {

// Parameters travel as element text, so integers are sent in decimal, e.g. -7 becomes "-7".
QString texto(qint32 v) { return QString::number(v); }

// One client per interface; callers obtain it, call and drop it.
class Servicio {
protected:
    Servicio(const ConfigServicios& cfg, const QString& direccion, const char* ruta, AccionSoap accion)
        : cliente_(QUrl(direccion.isEmpty() ? cfg.raiz + QLatin1String(ruta) : direccion), cfg.raiz,
                   std::move(accion), cfg.http, cfg.error)
    {
    }
    static AccionSoap patron(const ConfigServicios& cfg)
    {
        return {cfg.raiz + QStringLiteral("%operationName%"), true};
    }
    // The same action is sent for every operation of the interface; the false flag makes para
    // return it unchanged.
    static AccionSoap fija(const ConfigServicios& cfg, const char* operacion)
    {
        return {cfg.raiz + QLatin1String(operacion), false};
    }
    // One client per instance, reached directly by the derived classes since Servicio is inherited
    // privately.
    ClienteSoap cliente_;
};

class KEZService final : public KEZServiceSoap, Servicio {
public:
    KEZService(const ConfigServicios& c, const QString& d) : Servicio(c, d, kRutaKEZService, patron(c)) {}
    // An omitted or nil result comes back as a null QString with ok() true, so callers must tell
    // "no reason" from a failure by the string.
    Resultado<QString> ObtenerMotivoRechazoOficial(qint32 c_ped, qint32 c_reg) override
    {
        return cliente_.texto(QStringLiteral("ObtenerMotivoRechazoOficial"),
                              {{QStringLiteral("c_ped"), texto(c_ped)}, {QStringLiteral("c_reg"), texto(c_reg)}});
    }
    Resultado<QString> ObtenerMotivoRechazoPrivado(qint32 c_ped, qint32 c_reg) override
    {
        return cliente_.texto(QStringLiteral("ObtenerMotivoRechazoPrivado"),
                              {{QStringLiteral("c_ped"), texto(c_ped)}, {QStringLiteral("c_reg"), texto(c_reg)}});
    }
};

class BioKEZ final : public BioKEZSoap, Servicio {
public:
    BioKEZ(const ConfigServicios& c, const QString& d) : Servicio(c, d, kRutaBioKEZ, patron(c)) {}
    // The result must parse as xsd:int; any other text, or nil, fails with TipoIncorrecto.
    Resultado<qint32> VerificarHuellaPuntaje(const QString& AppId, const QString& WSQBase64) override
    {
        return cliente_.entero(QStringLiteral("VerificarHuellaPuntaje"),
                               {{QStringLiteral("AppId"), AppId}, {QStringLiteral("WSQBase64"), WSQBase64}});
    }
    // The result is read as xsd:long; Bajos32ConSigno in the header reduces it to its low 32 bits.
    Resultado<qint64> VerificarHuella(const QString& AppId, const QString& WSQBase64) override
    {
        return cliente_.largo(QStringLiteral("VerificarHuella"),
                              {{QStringLiteral("AppId"), AppId}, {QStringLiteral("WSQBase64"), WSQBase64}});
    }
};

class ActualizaSegur final : public ActualizaSegurSoap, Servicio {
public:
    // The fixed action sends the root plus "ActualizarCodSegur" for any operation, which matches
    // since the interface has only this one.
    ActualizaSegur(const ConfigServicios& c, const QString& d)
        : Servicio(c, d, kRutaActualizaSegur, fija(c, "ActualizarCodSegur"))
    {
    }
    Resultado<qint32> ActualizarCodSegur(qint32 c_pedkez, qint32 c_regkez, const QString& c_segur_actual,
                                         const QString& c_segur_nuevo) override
    {
        return cliente_.entero(QStringLiteral("ActualizarCodSegur"),
                               {{QStringLiteral("c_pedkez"), texto(c_pedkez)},
                                {QStringLiteral("c_regkez"), texto(c_regkez)},
                                {QStringLiteral("c_segur_actual"), c_segur_actual},
                                {QStringLiteral("c_segur_nuevo"), c_segur_nuevo}});
    }
};

class TramPer final : public TramPerSoap, Servicio {
public:
    // The fixed action is the root plus "GetPedidoByTram", the interface's only operation.
    TramPer(const ConfigServicios& c, const QString& d) : Servicio(c, d, kRutaTramPer, fija(c, "GetPedidoByTram")) {}
    Resultado<PedidoPorTramite> GetPedidoByTram(const QString& c_tped, qint32 c_pedido, qint32 n_doc,
                                                const QString& in_errorDesc) override
    {
        Resultado<PedidoPorTramite> r;
        const QString resultado = QStringLiteral("GetPedidoByTramResult");
        const QString error = QStringLiteral("errorDesc");
        // Both strings are optional in the service's description: an omitted
        // one is null.
        const auto ll = cliente_.llamar(QStringLiteral("GetPedidoByTram"),
                                        {{QStringLiteral("c_tped"), c_tped},
                                         {QStringLiteral("c_pedido"), texto(c_pedido)},
                                         {QStringLiteral("n_doc"), texto(n_doc)},
                                         {QStringLiteral("in_errorDesc"), in_errorDesc}},
                                        {});
        // The failure fields are copied whatever the outcome, so the caller always gets the
        // prefixed message; the values are filled only on success.
        r.falla = ll.falla;
        r.error = ll.error;
        r.detalle = ll.detalle;
        if (r.ok()) {
            // QHash::value yields an empty optional for a missing name, so an omitted element and
            // a nil one both become a null QString.
            r.valor.GetPedidoByTramResult = ll.salidas.value(resultado).value_or(QString());
            r.valor.errorDesc = ll.salidas.value(error).value_or(QString());
        }
        return r;
    }
};

class Boleta final : public BoletaSoap, Servicio {
public:
    Boleta(const ConfigServicios& c, const QString& d) : Servicio(c, d, kRutaBoleta, patron(c)) {}
    Resultado<qint32> GetPedidoByBoletaDoc(const QString& c_boleta, qint32 n_doc) override
    {
        return cliente_.entero(QStringLiteral("GetPedidoByBoletaDoc"),
                               {{QStringLiteral("c_boleta"), c_boleta}, {QStringLiteral("n_doc"), texto(n_doc)}});
    }
    Resultado<QString> GetFechaByBoleta(const QString& c_boleta) override
    {
        return cliente_.texto(QStringLiteral("GetFechaByBoleta"), {{QStringLiteral("c_boleta"), c_boleta}});
    }
};

// An explicit address without a configured root still needs a namespace:
// the address's own server.
ConfigServicios conDireccion(const ConfigServicios& cfg, const QString& direccion)
{
    // The config is returned unchanged unless there is an explicit address, the config carries an
    // error and no root was set; only then is a root built from the address.
    if (direccion.isEmpty() || cfg.error.isEmpty() || !cfg.raiz.isEmpty())
        return cfg;
    const QUrl u(direccion);
    return ConfigServicios::deRaiz(u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()
                                       + u'/',
                                   cfg.http);
}

}  // namespace

ConfigServicios ConfigServicios::deRaiz(const QString& raiz, AjustesHttp http)
{
    ConfigServicios c;
    c.http = std::move(http);
    // The system proxy is switched on whatever the passed settings say.
    c.http.proxyDelSistema = true;
    const QString r = raiz.trimmed();
    if (r.isEmpty()) {
        c.error = QStringLiteral("No está configurada la dirección del servidor web de KEZ Central "
                                 "(clave %1 de la configuración).")
                      .arg(QLatin1String(kClaveRaizServicios));
        return c;
    }
    const QUrl u(r, QUrl::StrictMode);
    const QString esquema = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (esquema != u"http" && esquema != u"https")) {
        c.error = QStringLiteral("La dirección del servidor web de KEZ Central (clave %1) no es válida: \"%2\".")
                      .arg(QLatin1String(kClaveRaizServicios), r);
        return c;
    }
    c.raiz = r.endsWith(u'/') ? r : r + u'/';
    return c;
}

AjustesHttp LeerAjustesHttp(Tdm& dm)
{
    AjustesHttp a;
    // The log line captures dm by reference, so the returned settings must not be used after dm is
    // gone.
    a.registrar = [&dm](const QString& linea) {
        const QDateTime ahora = Reloj::actual().ahora();
        dm.EscribirLog(ahora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss ")) + linea);
    };
    const int segundos = aEntero(dm.LeerConfig(QLatin1String(kClaveEsperaHttp)), 30);
    // Values outside 1..3600 fall back to 30 seconds, e.g. "0" gives 30000 ms and "120" gives
    // 120000 ms.
    a.esperaMs = (segundos > 0 && segundos <= 3600 ? segundos : 30) * 1000;
    const QString ca = dm.LeerConfig(QLatin1String(kClaveArchivoCA)).trimmed();
    if (!ca.isEmpty())
        a.archivoCA = QDir(dm.DirEjecutable.isEmpty() ? carpetaPrograma() : dm.DirEjecutable).absoluteFilePath(ca);
    return a;
}

ConfigServicios LeerConfigServicios(Tdm& dm)
{
    return ConfigServicios::deRaiz(dm.LeerConfig(QLatin1String(kClaveRaizServicios)), LeerAjustesHttp(dm));
}

std::unique_ptr<KEZServiceSoap> GetKEZServiceSoap(const ConfigServicios& cfg, const QString& direccion)
{
    // The client gets the adjusted config but the original address, so an explicit address is
    // still used as the endpoint.
    return std::make_unique<KEZService>(conDireccion(cfg, direccion), direccion);
}
std::unique_ptr<BioKEZSoap> GetBioKEZSoap(const ConfigServicios& cfg, const QString& direccion)
{
    return std::make_unique<BioKEZ>(conDireccion(cfg, direccion), direccion);
}
std::unique_ptr<ActualizaSegurSoap> GetActualizaSegurSoap(const ConfigServicios& cfg, const QString& direccion)
{
    return std::make_unique<ActualizaSegur>(conDireccion(cfg, direccion), direccion);
}
std::unique_ptr<TramPerSoap> GetTramPerSoap(const ConfigServicios& cfg, const QString& direccion)
{
    return std::make_unique<TramPer>(conDireccion(cfg, direccion), direccion);
}
std::unique_ptr<BoletaSoap> GetBoletaSoap(const ConfigServicios& cfg, const QString& direccion)
{
    return std::make_unique<Boleta>(conDireccion(cfg, direccion), direccion);
}

std::unique_ptr<KEZServiceSoap> GetKEZServiceSoap(Tdm& dm, const QString& direccion)
{
    // The configuration is read again on each call, so a changed setting reaches the next client
    // created.
    return GetKEZServiceSoap(LeerConfigServicios(dm), direccion);
}
std::unique_ptr<BioKEZSoap> GetBioKEZSoap(Tdm& dm, const QString& direccion)
{
    return GetBioKEZSoap(LeerConfigServicios(dm), direccion);
}
std::unique_ptr<ActualizaSegurSoap> GetActualizaSegurSoap(Tdm& dm, const QString& direccion)
{
    return GetActualizaSegurSoap(LeerConfigServicios(dm), direccion);
}
std::unique_ptr<TramPerSoap> GetTramPerSoap(Tdm& dm, const QString& direccion)
{
    return GetTramPerSoap(LeerConfigServicios(dm), direccion);
}
std::unique_ptr<BoletaSoap> GetBoletaSoap(Tdm& dm, const QString& direccion)
{
    return GetBoletaSoap(LeerConfigServicios(dm), direccion);
}

}  // namespace kez
