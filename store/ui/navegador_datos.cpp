#include "store/ui/navegador_datos.h"

#include "common/dialogos.h"
#include "store/dataset.h"
#include "store/fuente_datos.h"
#include "store/ui/acciones_dataset.h"
#include "store/ui/edicion_datos.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/modelo_consulta.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace kez {

namespace {

struct DefBoton {
    NavegadorDatos::Boton boton;
    const char* nombre;
    const char* simbolo;
    const char* ayuda;
};

const DefBoton kBotones[] = {
    {NavegadorDatos::Boton::Primero, "btPrimero", "|◀", "Primer registro"},
    {NavegadorDatos::Boton::Anterior, "btAnterior", "◀", "Registro anterior"},
    {NavegadorDatos::Boton::Siguiente, "btSiguiente", "▶", "Registro siguiente"},
    {NavegadorDatos::Boton::Ultimo, "btUltimo", "▶|", "Último registro"},
    {NavegadorDatos::Boton::Insertar, "btInsertar", "+", "Agregar un registro"},
    {NavegadorDatos::Boton::Borrar, "btBorrar", "−", "Eliminar el registro"},
    {NavegadorDatos::Boton::Editar, "btEditar", "▲", "Modificar el registro"},
    {NavegadorDatos::Boton::Aceptar, "btAceptar", "✓", "Aceptar"},
    {NavegadorDatos::Boton::Cancelar, "btCancelar", "✗", "Cancelar"},
    {NavegadorDatos::Boton::Refrescar, "btRefrescar", "↻", "Refrescar"},
};

}  // namespace

QList<NavegadorDatos::Boton> NavegadorDatos::todos()
{
    QList<Boton> r;
    for (const auto& b : kBotones)
        r << b.boton;
    return r;
}

NavegadorDatos::NavegadorDatos(FuenteDatos* fuente, QWidget* parent)
    : QWidget(parent), fuente_(fuente)
{
    crearBotones();
    if (fuente_) {
        if (Dataset* ds = fuente_->dataset()) {
            connect(ds, &Dataset::estadoCambiado, this, &NavegadorDatos::actualizarBotones);
            connect(ds, &Dataset::registroCambiado, this, &NavegadorDatos::actualizarBotones);
            connect(ds, &Dataset::datosCambiados, this, &NavegadorDatos::actualizarBotones);
        }
    }
    setBotonesVisibles(todos());
}

NavegadorDatos::NavegadorDatos(GrillaConsulta* grilla, QWidget* parent)
    : QWidget(parent), grilla_(grilla)
{
    crearBotones();
    if (grilla_) {
        connect(grilla_, &GrillaConsulta::filaCambiada, this, &NavegadorDatos::actualizarBotones);
        connect(grilla_->modelo(), &QAbstractItemModel::modelReset, this,
                &NavegadorDatos::actualizarBotones);
    }
    // A query is only read.
    setBotonesVisibles({Boton::Primero, Boton::Anterior, Boton::Siguiente, Boton::Ultimo,
                        Boton::Refrescar});
}

NavegadorDatos::~NavegadorDatos() = default;

void NavegadorDatos::crearBotones()
{
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    for (const auto& d : kBotones) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(d.nombre));
        b->setText(QString::fromUtf8(d.simbolo));
        b->setToolTip(QString::fromUtf8(d.ayuda));
        b->setAccessibleName(QString::fromUtf8(d.ayuda));
        b->setAutoRaise(false);
        b->setMinimumWidth(28);
        // Taking the focus on a click makes the control being typed into
        // hand over its text before the action runs.
        b->setFocusPolicy(Qt::ClickFocus);
        capa->addWidget(b);
        botones_.insert(d.boton, b);
        connect(b, &QToolButton::clicked, this, [this, boton = d.boton] { pulsar(boton); });
    }
    capa->addStretch();
}

void NavegadorDatos::setBotonesVisibles(const QList<Boton>& botones)
{
    visibles_.clear();
    for (const auto& d : kBotones) {
        const bool visible = botones.contains(d.boton);
        // Hidden rather than shown-and-hidden: the widget may not be shown yet.
        botones_[d.boton]->setHidden(!visible);
        if (visible)
            visibles_ << d.boton;
    }
    actualizarBotones();
}

QList<NavegadorDatos::Boton> NavegadorDatos::botonesVisibles() const { return visibles_; }

void NavegadorDatos::setAyuda(Boton boton, const QString& texto)
{
    botones_[boton]->setToolTip(texto);
    botones_[boton]->setAccessibleName(texto);
}

void NavegadorDatos::setAyudas(const QStringList& ayudas)
{
    const auto lista = todos();
    for (int i = 0; i < ayudas.size() && i < lista.size(); ++i)
        setAyuda(lista[i], ayudas[i]);
}

QString NavegadorDatos::ayuda(Boton boton) const { return botones_.value(boton)->toolTip(); }

QToolButton* NavegadorDatos::boton(Boton boton) const { return botones_.value(boton); }

bool NavegadorDatos::habilitado(Boton boton) const { return botones_.value(boton)->isEnabled(); }

void NavegadorDatos::actualizarBotones()
{
    QHash<Boton, bool> h;
    for (const auto& d : kBotones)
        h[d.boton] = false;
    if (grilla_) {
        const bool hay = grilla_->cantidadFilas() > 0;
        h[Boton::Primero] = h[Boton::Anterior] = hay && !grilla_->bof();
        h[Boton::Siguiente] = h[Boton::Ultimo] = hay && !grilla_->eof();
        h[Boton::Refrescar] = grilla_->consulta() != nullptr;
    } else if (Dataset* ds = fuente_ ? fuente_->dataset() : nullptr; ds && ds->activo()) {
        const bool editando = ds->enEdicion();
        const bool vacio = ds->vacio();
        bool bof = ds->bof();
        bool eof = ds->eof();
        // A table just opened is on its first record with both flags still
        // set; it is at the beginning, not at the end.
        if (bof && eof && ds->rowid() >= 0)
            eof = false;
        h[Boton::Primero] = h[Boton::Anterior] = !bof;
        h[Boton::Siguiente] = h[Boton::Ultimo] = !eof;
        h[Boton::Insertar] = h[Boton::Refrescar] = !editando;
        h[Boton::Borrar] = h[Boton::Editar] = !editando && !vacio;
        h[Boton::Aceptar] = h[Boton::Cancelar] = editando;
    }
    for (auto it = h.constBegin(); it != h.constEnd(); ++it)
        botones_[it.key()]->setEnabled(it.value());
}

void NavegadorDatos::pulsar(Boton boton)
{
    if (!habilitado(boton))
        return;
    if (antesAccion && !antesAccion(boton)) {
        actualizarBotones();
        return;
    }
    ejecutar(boton);
    actualizarBotones();
    Q_EMIT accionHecha(boton);
}

bool NavegadorDatos::ejecutar(Boton boton)
{
    if (grilla_) {
        switch (boton) {
        case Boton::Primero: return grilla_->primero();
        case Boton::Anterior: return grilla_->anterior();
        case Boton::Siguiente: return grilla_->siguiente();
        case Boton::Ultimo: return grilla_->ultimo();
        case Boton::Refrescar: return grilla_->refrescar();
        default: return false;
        }
    }
    Dataset* ds = fuente_ ? fuente_->dataset() : nullptr;
    if (!ds || !ds->activo())
        return false;
    // Moving away from an edited record stores it first.
    auto mover = [ds](bool (Dataset::*paso)()) {
        return salirDeEdicionConAviso(*ds) && (ds->*paso)();
    };
    switch (boton) {
    case Boton::Primero: return mover(&Dataset::primero);
    case Boton::Anterior: return mover(&Dataset::anterior);
    case Boton::Siguiente: return mover(&Dataset::siguiente);
    case Boton::Ultimo: return mover(&Dataset::ultimo);
    case Boton::Insertar: return insertarConAviso(*ds);
    case Boton::Borrar:
        if (confirmarBorrado_
            && Dialogos::actual().preguntaDestructiva(QStringLiteral("¿Elimina el registro?"),
                                           Dialogos::Tipo::Confirmacion,
                                           Dialogos::BotonSi | Dialogos::BotonNo)
                   != Dialogos::Respuesta::Si)
            return false;
        return borrarConAviso(*ds);
    case Boton::Editar: return editarConAviso(*ds);
    case Boton::Aceptar: {
        // A date still mistyped in the field being typed into is not
        // stored as no date: it is said, and the record stays.
        auto* campo = qobject_cast<EdicionDatos*>(QApplication::focusWidget());
        if (campo && campo->fuente() == fuente_ && !campo->validar())
            return false;
        return postConAviso(*ds);
    }
    case Boton::Cancelar: ds->cancelar(); return true;
    case Boton::Refrescar: ds->refrescar(); return true;
    }
    return false;
}

}  // namespace kez
