#pragma once
#include "exchange/datos_respuesta.h"

#include <QString>

namespace kez {

class Tdm;

// The name of a received working file on the route in use: the mail-program
// route prefixes the number of the message it was taken from ("7resp.dat").
QString nombreRecibido(const Tdm& dm, const QString& nombre);

// The handlers of the central unit's answers, called by the reception pass
// with the working files saved. Each returns true when it changed a request.
// A store error is shown and returns false, leaving the request as it was
// and the answer data file in place.
bool ProcesaContestacion(Tdm& dm);   // official answer: resp.dat and resp.tif
bool ProcesaContestacionP(Tdm& dm);  // personal answer or confirmation
bool ProcesaConfirmo(Tdm& dm);       // official request received: "CONFIRMO"
bool ProcesaRechazo(Tdm& dm);        // official request rejected: "RECHAZO"
bool ProcesaRechazoP(Tdm& dm);       // personal request rejected: "RECHAZOP"

// A line of the activity report: the current date and time, then `texto`.
QString lineaReporte(const QString& texto);

}  // namespace kez
