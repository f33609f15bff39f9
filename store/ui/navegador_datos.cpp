#include "store/ui/navegador_datos.h"

#include "common/dialogos.h"
#include "common/ui/ventanas.h"
#include "store/dataset.h"
#include "store/fuente_datos.h"
#include "store/ui/acciones_dataset.h"
#include "store/ui/edicion_datos.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/modelo_consulta.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>

namespace kez {

namespace {

struct DefBoton {
    NavegadorDatos::Boton boton;
    const char* nombre;
    const char* simbolo;
    const char* ayuda;
    // The same key in every navigator. None of them is one a text box takes
    // for itself, so they work while the cursor is in a field.
    QKeyCombination tecla;
};

const DefBoton kBotones[] = {
    {NavegadorDatos::Boton::Primero, "btPrimero", "|◀", "Primer registro",
     Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp},
    {NavegadorDatos::Boton::Anterior, "btAnterior", "◀", "Registro anterior",
     Qt::CTRL | Qt::Key_PageUp},
    {NavegadorDatos::Boton::Siguiente, "btSiguiente", "▶", "Registro siguiente",
     Qt::CTRL | Qt::Key_PageDown},
    {NavegadorDatos::Boton::Ultimo, "btUltimo", "▶|", "Último registro",
     Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown},
    {NavegadorDatos::Boton::Insertar, "btInsertar", "+", "Agregar un registro",
     Qt::CTRL | Qt::Key_N},
    {NavegadorDatos::Boton::Borrar, "btBorrar", "−", "Eliminar el registro",
     Qt::CTRL | Qt::Key_B},
    {NavegadorDatos::Boton::Editar, "btEditar", "▲", "Modificar el registro",
     QKeyCombination(Qt::Key_F2)},
    {NavegadorDatos::Boton::Aceptar, "btAceptar", "✓", "Aceptar", Qt::CTRL | Qt::Key_S},
    {NavegadorDatos::Boton::Cancelar, "btCancelar", "✗", "Cancelar", Qt::CTRL | Qt::Key_D},
    {NavegadorDatos::Boton::Refrescar, "btRefrescar", "↻", "Refrescar",
     QKeyCombination(Qt::Key_F5)},
};

const DefBoton& definicion(NavegadorDatos::Boton boton)
{
    for (const auto& d : kBotones)
        if (d.boton == boton)
            return d;
    return kBotones[0];
}

// "Aceptar (Ctrl+S)": the hint names the key, in the words of the keyboard.
QString ayudaConTecla(const QString& texto, NavegadorDatos::Boton boton)
{
    return QStringLiteral("%1 (%2)").arg(
        texto, QKeySequence(definicion(boton).tecla).toString(QKeySequence::NativeText));
}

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
        b->setAutoRaise(false);
        // No narrower than its symbol ("|◀" needs more than 28 pixels).
        b->setMinimumWidth(std::max(28, b->sizeHint().width()));
        // Taking the focus on a click makes the control being typed into
        // hand over its text before the action runs. The buttons stay out of
        // the Tab chain: their keys reach them from any field.
        b->setFocusPolicy(Qt::ClickFocus);
        capa->addWidget(b);
        botones_.insert(d.boton, b);
        setAyuda(d.boton, QString::fromUtf8(d.ayuda));
        connect(b, &QToolButton::clicked, this, [this, boton = d.boton] { pulsar(boton); });
        // Only a shown button's key acts, so a window with a navigator per
        // page answers with the one in view.
        auto* atajo = new QShortcut(QKeySequence(d.tecla), b);
        atajo->setContext(Qt::WindowShortcut);
        connect(atajo, &QShortcut::activated, this, [this, boton = d.boton] {
            if (botones_[boton]->isVisible())
                pulsar(boton);
        });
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
    botones_[boton]->setToolTip(ayudaConTecla(texto, boton));
    botones_[boton]->setAccessibleName(texto);
}

QKeySequence NavegadorDatos::tecla(Boton boton) { return QKeySequence(definicion(boton).tecla); }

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
        bool antes = !ds->bof();
        bool despues = !ds->eof();
        // On a record, the flags say only whether a move has failed yet: a
        // single record, or the last one reached by a search, has nothing
        // beyond it all the same.
        if (ds->rowid() >= 0) {
            antes = ds->hayVecino(false);
            despues = ds->hayVecino(true);
        }
        h[Boton::Primero] = h[Boton::Anterior] = antes;
        h[Boton::Siguiente] = h[Boton::Ultimo] = despues;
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
    const bool hecho = ejecutar(boton);
    actualizarBotones();
    // A new record is typed into from its first field, whether the button was
    // clicked (the focus went to it) or its key pressed; an opened one from
    // where the cursor is, unless the click took it.
    const bool enBoton = !QApplication::focusWidget() || QApplication::focusWidget()->parentWidget() == this;
    if (hecho && (boton == Boton::Insertar || (boton == Boton::Editar && enBoton)))
        if (QWidget* campo = primerCampo(window()))
            campo->setFocus(Qt::OtherFocusReason);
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
