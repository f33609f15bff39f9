#include "exchange/tsmime.h"

namespace kez {

// The answer handlers of each handled subject.
TSMimeReg::Manejadores manejadoresRespuesta()
{
    return {};
}

}  // namespace kez
