#pragma once
#include "services/soap.h"

#include <QString>

#include <memory>

namespace kez {

class Tdm;

// The configuration key of the central web server's root address (scheme,
// host and a final "/"): the namespace of every service and the base of
// their default endpoints.
inline constexpr auto kClaveRaizServicios = "url_servicios";
// Seconds an address may stay silent before it is given up (default 30).
inline constexpr auto kClaveEsperaHttp = "http_espera";
// PEM file of further certificate authorities the office trusts.
inline constexpr auto kClaveArchivoCA = "https_ca";

// What the service clients need from the installation.
struct ConfigServicios {
    QString raiz;   // root address, ending in "/"; empty when missing
    QString error;  // why it cannot be used (shown by every call)
    AjustesHttp http;

    static ConfigServicios deRaiz(const QString& raiz, AjustesHttp http = {});
};
// Reads the root address, the time-out and the CA file of the configuration.
ConfigServicios LeerConfigServicios(Tdm& dm);
// The time-out and CA file settings alone (also used by the state queries).
AjustesHttp LeerAjustesHttp(Tdm& dm);

class KEZServiceSoap {
public:
    virtual ~KEZServiceSoap() = default;
    virtual Resultado<QString> ObtenerMotivoRechazoOficial(qint32 c_ped, qint32 c_reg) = 0;
    virtual Resultado<QString> ObtenerMotivoRechazoPrivado(qint32 c_ped, qint32 c_reg) = 0;
};

class BioKEZSoap {
public:
    virtual ~BioKEZSoap() = default;
    virtual Resultado<qint32> VerificarHuellaPuntaje(const QString& AppId, const QString& WSQBase64) = 0;
    virtual Resultado<qint64> VerificarHuella(const QString& AppId, const QString& WSQBase64) = 0;
};

class ActualizaSegurSoap {
public:
    virtual ~ActualizaSegurSoap() = default;
    virtual Resultado<qint32> ActualizarCodSegur(qint32 c_pedkez, qint32 c_regkez, const QString& c_segur_actual,
                                                 const QString& c_segur_nuevo) = 0;
};

struct PedidoPorTramite {
    QString GetPedidoByTramResult;
    QString errorDesc;
};

class TramPerSoap {
public:
    virtual ~TramPerSoap() = default;
    virtual Resultado<PedidoPorTramite> GetPedidoByTram(const QString& c_tped, qint32 c_pedido, qint32 n_doc,
                                                        const QString& in_errorDesc) = 0;
};

class BoletaSoap {
public:
    virtual ~BoletaSoap() = default;
    virtual Resultado<qint32> GetPedidoByBoletaDoc(const QString& c_boleta, qint32 n_doc) = 0;
    virtual Resultado<QString> GetFechaByBoleta(const QString& c_boleta) = 0;
};

// Endpoint paths on the central web server.
inline constexpr auto kRutaKEZService = "KEZSVC/KEZService.asmx";
inline constexpr auto kRutaBioKEZ = "BioKEZ/BioKEZ.asmx";
inline constexpr auto kRutaActualizaSegur = "ActualizaSegurSVC/ActualizaSegur.asmx";
inline constexpr auto kRutaTramPer = "trampersvc/tramper.asmx";
inline constexpr auto kRutaBoleta = "boletasvc/service.asmx";

// Factories: with no address, the default endpoint of the service on the
// configured central web server.
std::unique_ptr<KEZServiceSoap> GetKEZServiceSoap(const ConfigServicios& cfg, const QString& direccion = {});
std::unique_ptr<BioKEZSoap> GetBioKEZSoap(const ConfigServicios& cfg, const QString& direccion = {});
std::unique_ptr<ActualizaSegurSoap> GetActualizaSegurSoap(const ConfigServicios& cfg, const QString& direccion = {});
std::unique_ptr<TramPerSoap> GetTramPerSoap(const ConfigServicios& cfg, const QString& direccion = {});
std::unique_ptr<BoletaSoap> GetBoletaSoap(const ConfigServicios& cfg, const QString& direccion = {});

std::unique_ptr<KEZServiceSoap> GetKEZServiceSoap(Tdm& dm, const QString& direccion = {});
std::unique_ptr<BioKEZSoap> GetBioKEZSoap(Tdm& dm, const QString& direccion = {});
std::unique_ptr<ActualizaSegurSoap> GetActualizaSegurSoap(Tdm& dm, const QString& direccion = {});
std::unique_ptr<TramPerSoap> GetTramPerSoap(Tdm& dm, const QString& direccion = {});
std::unique_ptr<BoletaSoap> GetBoletaSoap(Tdm& dm, const QString& direccion = {});

// The confirmation number of VerificarHuella: its low 32 bits, signed.
inline qint32 Bajos32ConSigno(qint64 v) { return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(v))); }

}  // namespace kez
