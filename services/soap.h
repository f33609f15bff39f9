#pragma once
#include "services/http.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kez {

inline constexpr auto kEspacioSobreSoap = "http://schemas.xmlsoap.org/soap/envelope/";

// Why a call to a web service failed.
enum class FallaSoap {
    Ninguna,
    Configuracion,   // no address of the central web server
    Transporte,      // no connection, time-out, certificate, oversized answer
    Http,            // an HTTP error status without a SOAP fault
    Fault,           // the service answered with a SOAP fault
    SinResultado,    // the answer lacks the result element
    TipoIncorrecto,  // the result is not of the declared type
    RespuestaInvalida,
};

// The outcome of a call: the value, or the failure with its text. Errors are
// values: each caller shows its own message.
template <class T>
struct Resultado {
    T valor{};
    FallaSoap falla = FallaSoap::Ninguna;
    QString error;    // "Error <operation>: ...", empty on success
    QString detalle;  // a library's own text behind the failure, for the log
    bool ok() const { return falla == FallaSoap::Ninguna; }
};

struct ParametroSoap {
    QString nombre;
    QString valor;
};

// The request envelope of a document/literal operation: one element named
// after the operation in the service's namespace, one child per parameter.
QByteArray EscribirEnvoltura(const QString& espacio, const QString& operacion,
                             const QList<ParametroSoap>& parametros);

// What a response envelope says: the children of `<operation>Response`
// (nothing for an element marked nil), or the failure.
struct LecturaSoap {
    FallaSoap falla = FallaSoap::Ninguna;
    QString error;
    QString detalle;  // the XML reader's own text
    QString codigoFault;
    QHash<QString, std::optional<QString>> elementos;
};
LecturaSoap LeerRespuestaSoap(const QByteArray& xml, const QString& espacio, const QString& operacion);

// XML Schema integers, strictly: optional sign, digits, surrounding
// whitespace allowed, nothing out of range.
std::optional<qint32> LeerXsdInt(QStringView texto);
std::optional<qint64> LeerXsdLong(QStringView texto);

// The SOAPAction of an interface: a pattern where "%operationName%" stands
// for the operation, or a fixed value.
struct AccionSoap {
    QString valor;
    bool patron = true;
    QString para(const QString& operacion) const;
};

// A client bound to one endpoint of the central web server.
class ClienteSoap {
public:
    // `errorConfiguracion` not empty: every call fails with it.
    ClienteSoap(QUrl direccion, QString espacio, AccionSoap accion, AjustesHttp ajustes,
                QString errorConfiguracion = {});

    struct Llamada {
        FallaSoap falla = FallaSoap::Ninguna;
        QString error;
        QString detalle;
        QHash<QString, std::optional<QString>> salidas;
    };
    // Posts the operation and reads its response; `salidas` are the elements
    // the response must hold (an omitted string is not one of them: it reads
    // as nil).
    Llamada llamar(const QString& operacion, const QList<ParametroSoap>& parametros, const QStringList& salidas);

    // An omitted or nil result is a null string.
    Resultado<QString> texto(const QString& operacion, const QList<ParametroSoap>& parametros);
    Resultado<qint32> entero(const QString& operacion, const QList<ParametroSoap>& parametros);
    Resultado<qint64> largo(const QString& operacion, const QList<ParametroSoap>& parametros);

    const QUrl& direccion() const { return direccion_; }
    const QString& espacio() const { return espacio_; }

private:
    template <class T, class Lector>
    Resultado<T> resultado(const QString& operacion, const QList<ParametroSoap>& parametros, Lector leer,
                           const char* tipo);

    QUrl direccion_;
    QString espacio_;
    AccionSoap accion_;
    AjustesHttp ajustes_;
    QString errorConfiguracion_;
};

}  // namespace kez
