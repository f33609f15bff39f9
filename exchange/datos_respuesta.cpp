/*
 * Parses the [DATA] section of a response data file into DatosRespuesta through LectorDatos.
 * c_ped, c_reg and n_expe are read as integers and the other keys as text, each under its fixed
 * lowercase name.
 */
#include "exchange/datos_respuesta.h"

#include "exchange/archivo_datos.h"

namespace kez {

namespace {
QString C(const char* s) { return QString::fromLatin1(s); }
}  // namespace

DatosRespuesta leerRespuesta(const QByteArray& bytes)
{
    const LectorDatos ini(bytes);
    const QString s = C("DATA");
    DatosRespuesta r;
    r.c_ped = ini.entero(s, C("c_ped"));
    r.c_reg = ini.entero(s, C("c_reg"));
    r.n_expe = ini.entero(s, C("n_expe"));
    r.c_est = ini.texto(s, C("c_est"));
    r.n_cert = ini.texto(s, C("n_cert"));
    r.x_obs = ini.texto(s, C("x_obs"));
    r.c_rechazo = ini.texto(s, C("c_rechazo"));
    r.c_res = ini.texto(s, C("c_res"));
    return r;
}

}  // namespace kez
