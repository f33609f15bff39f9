#pragma once
#include "store/fuente_datos.h"
#include "store/ui/grilla_datos.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeySequence;
class QToolButton;

namespace kez {

// The record navigator: ten buttons that move through a dataset, insert,
// delete, edit, post, cancel and refresh it, each enabled only when its
// action makes sense (first and prior not at the beginning, next and last
// not at the end, post and cancel only while editing, insert, delete, edit
// and refresh only while browsing, delete and edit only on a record). Over a
// query grid it moves the grid's row and refreshes the query.
class NavegadorDatos : public QWidget {
    Q_OBJECT
public:
    enum class Boton { Primero, Anterior, Siguiente, Ultimo, Insertar, Borrar, Editar, Aceptar,
                       Cancelar, Refrescar };

    explicit NavegadorDatos(FuenteDatos* fuente, QWidget* parent = nullptr);
    explicit NavegadorDatos(GrillaConsulta* grilla, QWidget* parent = nullptr);
    ~NavegadorDatos() override;

    static QList<Boton> todos();

    // The buttons shown, in their fixed order.
    void setBotonesVisibles(const QList<Boton>& botones);
    QList<Boton> botonesVisibles() const;
    // The key of a button, the same in every navigator.
    static QKeySequence tecla(Boton boton);
    // The tooltip of a button, followed by its key; `ayudas` gives them in
    // button order.
    void setAyuda(Boton boton, const QString& texto);
    void setAyudas(const QStringList& ayudas);
    QString ayuda(Boton boton) const;
    // Delete asks "¿Elimina el registro?" first (on by default).
    void setConfirmarBorrado(bool confirmar) { confirmarBorrado_ = confirmar; }
    bool confirmarBorrado() const { return confirmarBorrado_; }

    QToolButton* boton(Boton boton) const;
    bool habilitado(Boton boton) const;

    // Runs a button's action as a click does (nothing when it is disabled).
    void pulsar(Boton boton);
    // Enables the buttons after the data source's state (done on every change).
    void actualizarBotones();

    // Called before every action; returning false stops it.
    std::function<bool(Boton)> antesAccion;

Q_SIGNALS:
    // After a button's action ran.
    void accionHecha(NavegadorDatos::Boton boton);

private:
    void crearBotones();
    bool ejecutar(Boton boton);

    QPointer<FuenteDatos> fuente_;
    QPointer<GrillaConsulta> grilla_;
    QHash<Boton, QToolButton*> botones_;
    QList<Boton> visibles_;
    bool confirmarBorrado_ = true;
};

}  // namespace kez
