#pragma once
#include "store/tablas.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace kez {

class Tdm;

// The procedure data text of the central unit: entries "name=value", each
// closed by "|". Text after the last "|" is not an entry.
QStringList DividirEntradas(const QString& texto);

// The entries of a procedure data text, read by name.
class EntradasTramite {
public:
    explicit EntradasTramite(const QStringList& entradas);
    int cantidad() const { return entradas_.size(); }
    // The value of the first entry of that name (any letter case), trimmed;
    // empty when absent.
    QString valor(const QString& nombre) const;
    bool tiene(const QString& nombre) const { return !valor(nombre).isEmpty(); }
    // The first entry that is neither blank nor of the form name=value;
    // empty when there is none.
    QString entradaMalFormada() const;

private:
    QStringList entradas_;
    QHash<QString, QString> valores_;
    QString malFormada_;
};

// The value of `texto`, sent by the central unit as entry `nombre`, for a
// field of kind `campo` that holds `ancho` characters or digits. Nothing is
// cut or guessed: a value that does not fit is refused with the reason,
// naming the entry.
bool ConvertirDato(const DefCampo& campo, int ancho, const QString& nombre, const QString& texto,
                   QVariant* valor, QString* error);

// Fetches the slip's data into `PedBol`: 1 when it holds them, 0 when the
// central unit has no procedure for that slip and document, -1 on failure
// (`mensaje` may then say why).
int DecodificarBoleta(Tdm& dm, const QString& boleta, qint32 documento, QString* mensaje);

// Whether the request agrees with the slip in `PedBol` (true when there is
// no slip code or no slip).
bool CompararBoleta(Tdm& dm, const QString& boleta, const QVariant& ape1, const QVariant& nom1,
                    const QVariant& nDoc, const QVariant& fNac, QString* mensaje = nullptr);

// What the slip check reaches of the windows.
struct VentanasBoleta {
    // The comparison window on the current personal request and `PedBol`
    // (its C_PAGO, C_REG, C_PED): true when the operator went on.
    std::function<bool(const QString& pago, const QVariant& regional, const QVariant& pedido)>
        MostrarComparacion;
};

// The slip check before a personal request is sent, on the current `pedp`
// record: true when sending may go on.
bool ChequeoBoletaPedido(Tdm& dm, const VentanasBoleta& ventanas);

}  // namespace kez
