#pragma once
#include <QByteArray>
#include <QString>

namespace kez {

// The answer data file "resp.dat" of the central unit, section [DATA].
struct DatosRespuesta {
    int c_ped = 0, c_reg = 0, n_expe = 0;  // 0 when absent or not a number
    QString c_est, n_cert, x_obs, c_rechazo, c_res;
};
DatosRespuesta leerRespuesta(const QByteArray& bytes);

}  // namespace kez
