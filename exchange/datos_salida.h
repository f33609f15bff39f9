#pragma once
#include "exchange/info_red.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kez {

class Tdm;

// The data files of the messages to the central unit. Each returns the
// file's bytes, or nothing with the operator's message in `error` when a
// value cannot travel.
std::optional<QByteArray> datosPedido(Tdm& dm, QString* error);  // current official request
std::optional<QByteArray> datosPedidoP(Tdm& dm, const InfoRed& red, bool correccion, QString* error);
QByteArray datosConfirmacion();
QByteArray datosGetEstado(const Tdm& dm);

// Writes "GetEstado.DAT" in the program folder for the state request.
bool EscribirGetEstado(Tdm& dm, QString* error = nullptr);
// The state request by mail: "GetEstado.DAT" to `x_toreg` with the subject
// "GETESTADO"; the file is deleted whatever the outcome. True when handed
// over to the transport.
bool EnviarGetEstado(Tdm& dm, QString* error = nullptr);

// The sending operations of the data module. They act on the current record
// of their table and tell the operator themselves.
void EnviarPedido(Tdm& dm);
void EnviarPedidoP(Tdm& dm);
void EnviarCorreccionP(Tdm& dm);
void enviar_conf(Tdm& dm);

// A floating value in its shortest general form, up to 15 digits.
QString textoFlotante(double valor);

}  // namespace kez
