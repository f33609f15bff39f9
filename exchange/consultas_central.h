#pragma once
#include "services/http.h"

#include <QString>

#include <functional>

namespace kez {

class Tdm;

// The state queries of the state window over the central unit's web pages,
// tried on the base addresses of the table `url` in priority order. The
// reports go to the report area (AreaEstadoCentral) and the local requests
// are brought up to date.
class ConsultasCentral {
public:
    // Reads the proxy and HTTP settings once (ConfigurarProxy).
    explicit ConsultasCentral(Tdm& dm);

    // Loads the proxy of the configuration; with a proxy user whose password
    // cannot be read, asks the operator to enter both again.
    void ConfigurarProxy();
    // GETs `ruta` on each base address until one gives a non-empty body.
    bool ObtenerUrl(const QString& ruta, QString* cuerpo, QString* error);

    // "Estado vía &Web".
    void EstadoWeb();
    // "C&ertificados vía Web".
    void ResultadosWeb();
    // "Estado vía &Mail": false when it is not available (see `PedidoPorCorreo`).
    bool EstadoPorCorreo();
    // One request's state in Korvat.
    void ConsultaKorvat(qint64 pedido, qint64 expediente, qint64 region, const QString& prefijo);

    // The mail state request (GetEstado.DAT sent to the central unit): true
    // when handed to the mail transport; set by whoever owns mail.
    std::function<bool(Tdm& dm, QString* error)> PedidoPorCorreo;

    // The window's status text.
    QString estado() const { return estado_; }
    std::function<void(const QString&)> alCambiarEstado;

    const AjustesHttp& ajustes() const { return ajustes_; }

private:
    void fijarEstado(const QString& texto);
    bool consultarListado(const QString& ruta, int region, const QString& clase, bool resultados,
                          void (*informe)(Tdm&, const QStringList&));

    Tdm& dm_;
    AjustesHttp ajustes_;
    QString estado_ = QStringLiteral("Listo");
};

// The request headers of the state queries.
CabecerasHttp CabecerasConsulta();

}  // namespace kez
