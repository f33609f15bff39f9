#pragma once
#include <QDate>
#include <QString>

namespace kez {

class Tdm;

// The payment stub of the current personal request (`pedp`): the procedure
// type is its second character. Sets C_TRAM, C_PRIOR, C_BANCO and F_PAGO,
// putting the record into edit when it browses; false (shown) when the type
// is not a procedure type. Needs no window.
bool DecodificaTalon(Tdm& dm, const QString& talon);

// The date the stub was paid, asked of the payment-slip service; false
// (shown) when the call or the date fails.
bool ObtenerFechaPago(Tdm& dm, const QString& talon, QDate* fecha);

}  // namespace kez
