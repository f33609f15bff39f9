/*
 * Two modal dialogs over a SANE device. The first is a device picker that returns the chosen
 * device's name. The second is an options dialog that builds one editor per settable single-valued
 * option. When the user accepts with "Digitalizar", it writes each changed value back through
 * DispositivoSane::fijar. The editor type is chosen in a fixed order: a checkbox for logical
 * options, a combo for text or number lists, a spin box for integer and fixed options, and a line
 * edit for text. The two free functions each run one dialog with exec and turn its outcome into a
 * name or a bool.
 */
#include "imaging/escaner/ui/dialogos_sane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kez {

TFElegirEscaner::TFElegirEscaner(const QList<DispositivoInfo>& lista, const QString& actual, QWidget* parent)
    : QDialog(parent), lista_(lista)
{
    setWindowTitle(QStringLiteral("Elegir Scanner"));
    auto* capa = new QVBoxLayout(this);
    lbDispositivos = new QListWidget(this);
    // Items are added in the order of `lista`, so a row index is also an index into lista_, which
    // is what elegido() relies on.
    for (const DispositivoInfo& d : lista) {
        auto* item = new QListWidgetItem(QStringLiteral("%1 %2 (%3)").arg(d.fabricante, d.modelo, d.nombre),
                                         lbDispositivos);
        if (d.nombre == actual)
            lbDispositivos->setCurrentItem(item);
    }
    // When `actual` is empty or not in the list, the first row is preselected, so OK returns a
    // device whenever one exists. With an empty list no row is current.
    if (!lbDispositivos->currentItem() && lbDispositivos->count())
        lbDispositivos->setCurrentRow(0);
    capa->addWidget(lbDispositivos);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    capa->addWidget(botones);
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lbDispositivos, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(420, 240);
}

QString TFElegirEscaner::elegido() const
{
    const int i = lbDispositivos->currentRow();
    // Row -1 (nothing selected) yields an empty name, the same result as a cancel.
    return i >= 0 && i < lista_.size() ? lista_[i].nombre : QString();
}

QString elegirDispositivoSane(const QList<DispositivoInfo>& lista, const QString& actual, QWidget* parent)
{
    TFElegirEscaner d(lista, actual, parent);
    // A cancelled or closed dialog returns an empty string.
    return d.exec() == QDialog::Accepted ? d.elegido() : QString();
}

TFOpcionesEscaner::TFOpcionesEscaner(DispositivoSane& d, QWidget* parent) : QDialog(parent), d_(d)
{
    setWindowTitle(QStringLiteral("Opciones del escáner"));
    auto* capa = new QVBoxLayout(this);
    auto* desplazable = new QScrollArea(this);
    auto* panel = new QWidget(desplazable);
    auto* form = new QFormLayout(panel);
    for (const OpcionSane& o : d.opciones()) {
        // Only active, software-settable, non-array options get an editor; arrays, buttons and
        // groups are left out.
        if (!o.ajustable() || o.elementos() != 1 || o.tipo == OpcionSane::Boton || o.tipo == OpcionSane::Grupo)
            continue;
        const QVariant v = d.valor(o);
        QWidget* editor = nullptr;
        // The logical type is tested before any constraint, and the text list before the word
        // list, so a logical option always gets a checkbox.
        if (o.tipo == OpcionSane::Logico) {
            auto* c = new QCheckBox(panel);
            c->setChecked(v.toBool());
            editor = c;
        } else if (o.restriccion == OpcionSane::ListaTextos) {
            auto* c = new QComboBox(panel);
            c->addItems(o.textos);
            c->setCurrentText(v.toString());
            editor = c;
        } else if (o.restriccion == OpcionSane::ListaPalabras) {
            auto* c = new QComboBox(panel);
            for (double p : o.palabras)
                c->addItem(QString::number(p), p);
            // indexOf compares the doubles exactly; a current value that matches no word gives -1,
            // and the combo then has no current item.
            c->setCurrentIndex(int(o.palabras.indexOf(v.toDouble())));
            editor = c;
        } else if (o.tipo == OpcionSane::Entero || o.tipo == OpcionSane::Fijo) {
            auto* s = new QDoubleSpinBox(panel);
            // Fixed-point values arrive already converted to doubles, so they show two decimals;
            // integers show none.
            s->setDecimals(o.tipo == OpcionSane::Fijo ? 2 : 0);
            if (o.restriccion == OpcionSane::Rango) {
                s->setRange(o.minimo, o.maximo);
                if (o.paso > 0)
                    s->setSingleStep(o.paso);
            } else {
                // Without a range constraint, wide bounds keep QDoubleSpinBox's default 0..99
                // range from clamping the device's current value.
                s->setRange(-1e9, 1e9);
            }
            s->setValue(v.toDouble());
            s->setSuffix(o.unidad ? QStringLiteral(" ") + OpcionSane::textoUnidad(o.unidad) : QString());
            editor = s;
        } else if (o.tipo == OpcionSane::Texto) {
            editor = new QLineEdit(v.toString(), panel);
        }
        // Any other combination, for example a type not handled above, gets no editor and is not
        // recorded.
        if (!editor)
            continue;
        editor->setToolTip(o.descripcion);
        editor->setObjectName(o.nombre);
        form->addRow(o.titulo.isEmpty() ? o.nombre : o.titulo, editor);
        // Each entry keeps the option as it was when the dialog opened, together with its editor;
        // aplicar() reads these pairs.
        editores.append({o, editor});
    }
    desplazable->setWidget(panel);
    desplazable->setWidgetResizable(true);
    capa->addWidget(desplazable);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Digitalizar"));
    capa->addWidget(botones);
    // Accepting applies the values before closing; Cancel leaves the device untouched.
    connect(botones, &QDialogButtonBox::accepted, this, [this] {
        aplicar();
        accept();
    });
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(520, 560);
}

void TFOpcionesEscaner::aplicar()
{
    for (const auto& [o, editor] : editores) {
        QVariant v;
        if (auto* c = qobject_cast<QCheckBox*>(editor))
            v = c->isChecked();
        else if (auto* c = qobject_cast<QComboBox*>(editor))
            v = o.restriccion == OpcionSane::ListaPalabras ? c->currentData() : QVariant(c->currentText());
        else if (auto* s = qobject_cast<QDoubleSpinBox*>(editor))
            v = s->value();
        else if (auto* l = qobject_cast<QLineEdit*>(editor))
            v = l->text();
        // Options may have gone inactive through an earlier one.
        const auto actual = d_.opcion(o.nombre);
        // The option is fetched again by name because setting an earlier one can change its
        // activity or constraint. The fresh copy is the one passed to fijar, so values are fitted
        // to the current constraint. Values equal to the device's current value are skipped.
        if (!actual || !actual->ajustable() || d_.valor(*actual) == v)
            continue;
        d_.fijar(*actual, v);
    }
}

bool mostrarOpcionesSane(DispositivoSane& d, QWidget* parent)
{
    TFOpcionesEscaner dialogo(d, parent);
    // True only when the user accepted, which means the values have already been applied.
    return dialogo.exec() == QDialog::Accepted;
}

}  // namespace kez
