/*
 * Builds a read-only dialog that lists the options of a SANE scanner and shows the details of the
 * one selected. Button1Click opens the device given to the constructor, or the first one found. It
 * fills Opciones and Valores in step with ListBox1, one entry per named option that is not a
 * group. ListBox1Click reads the selected row from both lists and fills the fields, the range
 * group and the value list. The static helpers map SANE names, types and constraints to
 * TWAIN-style labels for display only.
 */
#include "imaging/escaner/ui/ttwaincaps.h"

#include "common/dialogos.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

TTwainCaps::TTwainCaps(const QString& dispositivo, QWidget* parent) : QDialog(parent), dispositivo_(dispositivo)
{
    setWindowTitle(QStringLiteral("View Twain Capabilities"));
    auto* capa = new QHBoxLayout(this);
    auto* izquierda = new QVBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Get Caps"), this);
    ListBox1 = new QListWidget(this);
    izquierda->addWidget(Button1);
    izquierda->addWidget(ListBox1);
    capa->addLayout(izquierda, 1);

    auto* derecha = new QVBoxLayout;
    auto* form = new QFormLayout;
    // Every field on the right is a read-only line edit made by this helper, so the dialog only
    // displays and never edits options.
    const auto campo = [this] {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        return e;
    };
    edNombre = campo();
    edTipo = campo();
    edContenedor = campo();
    edUnidad = campo();
    edValor = campo();
    form->addRow(QStringLiteral("Nombre"), edNombre);
    form->addRow(QStringLiteral("Tipo de dato"), edTipo);
    form->addRow(QStringLiteral("Contenedor"), edContenedor);
    form->addRow(QStringLiteral("Unidad"), edUnidad);
    form->addRow(QStringLiteral("Valor"), edValor);
    derecha->addLayout(form);
    gbRango = new QGroupBox(QStringLiteral("TWON_RANGE Values"), this);
    auto* fr = new QFormLayout(gbRango);
    MinValue = campo();
    MaxValue = campo();
    StepSize = campo();
    CurrentValue = campo();
    fr->addRow(QStringLiteral("MinValue"), MinValue);
    fr->addRow(QStringLiteral("MaxValue"), MaxValue);
    fr->addRow(QStringLiteral("StepSize"), StepSize);
    fr->addRow(QStringLiteral("CurrentValue"), CurrentValue);
    derecha->addWidget(gbRango);
    lbValores = new QListWidget(this);
    derecha->addWidget(new QLabel(QStringLiteral("TWON_ENUMERATION Values"), this));
    derecha->addWidget(lbValores);
    derecha->addWidget(new QLabel(QStringLiteral("Meaning"), this));
    lbSignificado = new QLabel(this);
    lbSignificado->setWordWrap(true);
    derecha->addWidget(lbSignificado);
    btSalir = new QPushButton(QStringLiteral("&Salir"), this);
    derecha->addWidget(btSalir, 0, Qt::AlignRight);
    capa->addLayout(derecha, 1);

    connect(Button1, &QPushButton::clicked, this, &TTwainCaps::Button1Click);
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TTwainCaps::ListBox1Click);
    connect(btSalir, &QPushButton::clicked, this, &QDialog::accept);
    // The range group stays hidden until an option with a range constraint is selected.
    gbRango->hide();
    resize(760, 520);
}

QString TTwainCaps::nombreTwain(const QString& o)
{
    // Built once, on the first call. Several SANE options can share a TWAIN name: tl-x, tl-y, br-x
    // and br-y all give ICAP_FRAMES, and resolution gives both resolution capabilities.
    static const QHash<QString, QString> nombres = {
        {QStringLiteral("resolution"), QStringLiteral("ICAP_XRESOLUTION, ICAP_YRESOLUTION")},
        {QStringLiteral("x-resolution"), QStringLiteral("ICAP_XRESOLUTION")},
        {QStringLiteral("y-resolution"), QStringLiteral("ICAP_YRESOLUTION")},
        {QStringLiteral("mode"), QStringLiteral("ICAP_PIXELTYPE")},
        {QStringLiteral("depth"), QStringLiteral("ICAP_BITDEPTH")},
        {QStringLiteral("brightness"), QStringLiteral("ICAP_BRIGHTNESS")},
        {QStringLiteral("contrast"), QStringLiteral("ICAP_CONTRAST")},
        {QStringLiteral("source"), QStringLiteral("CAP_FEEDERENABLED")},
        {QStringLiteral("tl-x"), QStringLiteral("ICAP_FRAMES")},
        {QStringLiteral("tl-y"), QStringLiteral("ICAP_FRAMES")},
        {QStringLiteral("br-x"), QStringLiteral("ICAP_FRAMES")},
        {QStringLiteral("br-y"), QStringLiteral("ICAP_FRAMES")},
        {QStringLiteral("threshold"), QStringLiteral("ICAP_THRESHOLD")},
        {QStringLiteral("shadow"), QStringLiteral("ICAP_SHADOW")},
        {QStringLiteral("highlight"), QStringLiteral("ICAP_HIGHLIGHT")},
        {QStringLiteral("halftone-pattern"), QStringLiteral("ICAP_HALFTONES")},
        {QStringLiteral("negative"), QStringLiteral("ICAP_PIXELFLAVOR")},
        {QStringLiteral("preview"), QStringLiteral("CAP_INDICATORS")},
        {QStringLiteral("page-width"), QStringLiteral("ICAP_PHYSICALWIDTH")},
        {QStringLiteral("page-height"), QStringLiteral("ICAP_PHYSICALHEIGHT")},
    };
    // Unknown names give an empty string, which both callers read as having no TWAIN equivalent.
    return nombres.value(o);
}

QString TTwainCaps::tipoSane(int tipo)
{
    static const char* const nombres[] = {"SANE_TYPE_BOOL", "SANE_TYPE_INT", "SANE_TYPE_FIXED",
                                          "SANE_TYPE_STRING", "SANE_TYPE_BUTTON", "SANE_TYPE_GROUP"};
    // Indices 0 to 5 name the six listed types. Any other value shows as its number, so 7 shows as
    // "7".
    return tipo >= 0 && tipo < 6 ? QLatin1String(nombres[tipo]) : QString::number(tipo);
}

QString TTwainCaps::contenedor(const OpcionSane& o)
{
    // An option with more than one element ranks above any constraint, so an array option with a
    // range still shows as TWON_ARRAY.
    if (o.elementos() > 1)
        return QStringLiteral("TWON_ARRAY");
    switch (o.restriccion) {
    case OpcionSane::Rango:
        return QStringLiteral("TWON_RANGE");
    case OpcionSane::ListaPalabras:
    case OpcionSane::ListaTextos:
        return QStringLiteral("TWON_ENUMERATION");
    default:
        return QStringLiteral("TWON_ONEVALUE");
    }
}

void TTwainCaps::Button1Click()
{
    // Both lists and the list box are cleared together, so row i of ListBox1 keeps matching
    // Opciones[i] and Valores[i].
    Opciones.clear();
    Valores.clear();
    ListBox1->clear();
    RelojDeArena reloj;
    DispositivoSane d;
    QString error, nombre = dispositivo_;
    // With no device given, the first one listed is used. A failed listing leaves nombre empty and
    // ends in the not-found message.
    if (nombre.isEmpty()) {
        const auto lista = DispositivoSane::dispositivos(&error);
        if (!lista.isEmpty())
            nombre = lista.first().nombre;
    }
    // The message depends on the step that failed: no device at all, or opening the named one,
    // which shows the error text from abrir.
    if (nombre.isEmpty() || !d.abrir(nombre, &error)) {
        Dialogos::actual().mensaje(nombre.isEmpty() ? QStringLiteral("No se encontró ningún escáner.\r"
                                                                     "Verifique que esté conectado y encendido.")
                                                    : QStringLiteral("No se pudo abrir el escáner \"%1\": %2.")
                                                          .arg(nombre, error),
                                   Dialogos::Tipo::Error);
        return;
    }
    for (const OpcionSane& o : d.opciones()) {
        // Group entries and unnamed options are skipped, so they never appear in either list.
        if (o.tipo == OpcionSane::Grupo || o.nombre.isEmpty())
            continue;
        Opciones.append(o);
        Valores.append(d.valor(o));
        const QString twain = nombreTwain(o.nombre);
        // Shows, for example, "mode (ICAP_PIXELTYPE)", or just the SANE name when no TWAIN name
        // matches.
        ListBox1->addItem(twain.isEmpty() ? o.nombre : QStringLiteral("%1 (%2)").arg(o.nombre, twain));
    }
}

void TTwainCaps::ListBox1Click()
{
    // Each selection starts with the range group hidden and the value list empty, so nothing from
    // the previous option stays on screen.
    gbRango->hide();
    lbValores->clear();
    const int i = ListBox1->currentRow();
    // A cleared list gives row -1, which ends here and blanks every field.
    if (i < 0 || i >= Opciones.size()) {
        for (QLineEdit* e : {edNombre, edTipo, edContenedor, edUnidad, edValor})
            e->clear();
        lbSignificado->clear();
        return;
    }
    const OpcionSane& o = Opciones[i];
    const QString twain = nombreTwain(o.nombre);
    edNombre->setText(twain.isEmpty() ? o.titulo : QStringLiteral("%1 — %2").arg(o.titulo, twain));
    edTipo->setText(tipoSane(o.tipo));
    edContenedor->setText(contenedor(o));
    edUnidad->setText(OpcionSane::textoUnidad(o.unidad));
    const QVariant v = Valores[i];
    QString texto;
    // An inactive option shows a marker instead of its stored value. List values are joined with
    // commas, so three elements show as "1, 2, 3", and booleans show as TRUE or FALSE.
    if (!o.activa())
        texto = QStringLiteral("(inactive)");
    else if (v.typeId() == QMetaType::QVariantList) {
        QStringList partes;
        for (const QVariant& e : v.toList())
            partes << e.toString();
        texto = partes.join(QStringLiteral(", "));
    } else if (v.typeId() == QMetaType::Bool)
        texto = v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    else
        texto = v.toString();
    edValor->setText(texto);
    // Long names and values show their start.
    for (QLineEdit* e : {edNombre, edTipo, edContenedor, edUnidad, edValor})
        e->setCursorPosition(0);
    if (o.restriccion == OpcionSane::Rango) {
        MinValue->setText(QString::number(o.minimo));
        MaxValue->setText(QString::number(o.maximo));
        StepSize->setText(QString::number(o.paso));
        // The current value repeats the text shown in Valor, including the inactive marker.
        CurrentValue->setText(texto);
        gbRango->show();
    }
    // Numeric word-list choices and string-list choices go to the same list box, numbers first.
    for (double p : o.palabras)
        lbValores->addItem(QString::number(p));
    lbValores->addItems(o.textos);
    lbSignificado->setText(o.descripcion);
}

}  // namespace kez
