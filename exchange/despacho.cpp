/*
 * Fills a TSMimeReg::Manejadores value with the answer functions, one slot per handled subject, so
 * mail reception can call the function that matches each answer's subject.
 */
#include "exchange/estado_central.h"
#include "exchange/respuestas.h"
#include "exchange/tsmime.h"

namespace kez {

// The answer handlers of each handled subject.
TSMimeReg::Manejadores manejadoresRespuesta()
{
    TSMimeReg::Manejadores m;
    m.ProcesaContestacion = &ProcesaContestacion;
    m.ProcesaContestacionP = &ProcesaContestacionP;
    m.ProcesaConfirmo = &ProcesaConfirmo;
    m.ProcesaRechazo = &ProcesaRechazo;
    m.ProcesaRechazoP = &ProcesaRechazoP;
    m.ProcesaEstado = &ProcesaEstado;
    return m;
}

}  // namespace kez
