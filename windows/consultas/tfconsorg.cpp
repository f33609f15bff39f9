/*
 * Builds the organisation list dialog: a read-only, single-row-selection grid and a navigator,
 * both on the dataset `dsOrg`, plus buttons to view a body or close. Double-clicking a row and the
 * Ver button both go to `btVerClick`, which only brings the externally set `FOrg` window forward.
 * Each time the dialog is shown, `showEvent` widens it to fit every column up to the screen's
 * width, trimming columns 1 to 3 when they do not fit.
 */
#include "windows/consultas/tfconsorg.h"

#include "common/ui/ventanas.h"
#include "store/tdm.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/navegador_datos.h"
#include "windows/consultas/tforg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kez {

namespace {
// No trimmed column goes narrower than this many pixels.
constexpr int kAnchoMinimo = 60;
// Room left for the window frame, whose size is unknown before showing.
constexpr int kMarcoVentana = 16;
// Grid lines and rounding of the header.
constexpr int kHolgura = 8;
}  // namespace

TFConsOrg::TFConsOrg(Tdm& dm, QWidget* parent) : QDialog(parent, kVentanaConDueno), dm_(dm)
{
    setObjectName(QStringLiteral("FConsOrg"));
    setWindowTitle(QStringLiteral("KEZ - Consulta de Organismos"));

    DBGrid1 = new GrillaDatos(dm_.dsOrg, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumnas({QStringLiteral("C_ORG"), QStringLiteral("X_ORG"), QStringLiteral("X_DOM"),
                          QStringLiteral("X_LOC"), QStringLiteral("C_CODPOS"), QStringLiteral("x_prov")});
    DBGrid1->setSoloLectura(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Double-clicking a row acts like the Ver button.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TFConsOrg::btVerClick);

    using Boton = NavegadorDatos::Boton;
    DBNavigator1 = new NavegadorDatos(dm_.dsOrg, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setBotonesVisibles({Boton::Primero, Boton::Anterior, Boton::Siguiente, Boton::Ultimo,
                                      Boton::Refrescar});
    DBNavigator1->setAyuda(Boton::Primero, QStringLiteral("Primer registro"));
    DBNavigator1->setAyuda(Boton::Anterior, QStringLiteral("Registro anterior"));
    DBNavigator1->setAyuda(Boton::Siguiente, QStringLiteral("Registro siguiente"));
    DBNavigator1->setAyuda(Boton::Ultimo, QStringLiteral("Último registro"));
    DBNavigator1->setAyuda(Boton::Refrescar, QStringLiteral("Refrescar"));

    auto boton = [this](const QString& texto, const char* nombre) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        // Not auto-default, so pressing Enter in the dialog does not press these buttons.
        b->setAutoDefault(false);
        return b;
    };
    btVer = boton(QStringLiteral("&Ver Organismo"), "btVer");
    btSalir = boton(QStringLiteral("&Salir"), "btSalir");
    connect(btVer, &QPushButton::clicked, this, &TFConsOrg::btVerClick);
    connect(btSalir, &QPushButton::clicked, this, &QWidget::close);

    auto* abajo = new QHBoxLayout;
    abajo->addWidget(DBNavigator1);
    abajo->addStretch();
    abajo->addWidget(btVer);
    abajo->addWidget(btSalir);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(DBGrid1, 1);
    capa->addLayout(abajo);
    resize(760, 400);
}

TFConsOrg::~TFConsOrg() = default;

void TFConsOrg::showEvent(QShowEvent* evento)
{
    QDialog::showEvent(evento);
    // Every column in sight: the window takes their width up to the
    // screen's, and the long text columns give way beyond it.
    const QScreen* pantalla = screen();
    if (!pantalla)
        return;
    // The window manager's frame is not known before showing: a margin.
    const int disponible = pantalla->availableGeometry().width() - kMarcoVentana;
    // What the window spends outside the grid's viewport, such as margins and a vertical scroll
    // bar.
    const int resto = width() - DBGrid1->viewport()->width();
    QHeaderView* cab = DBGrid1->horizontalHeader();
    const int n = cab->count();
    // The last column stretches over what is left; it needs its title.
    const int ultima = fontMetrics().horizontalAdvance(QStringLiteral("Provincia")) * 2;
    auto fijas = [&] {
        int suma = 0;
        // Sums every visible column except the last, whose width is set separately below.
        for (int i = 0; i + 1 < n; ++i)
            suma += cab->isSectionHidden(i) ? 0 : cab->sectionSize(i);
        return suma;
    };
    // Pixels by which the window would exceed the available screen width with every column at its
    // current width.
    const int exceso = resto + fijas() + ultima + kHolgura - disponible;
    // n > 3 guarantees that columns 1 to 3 exist.
    if (exceso > 0 && n > 3) {
        // Organismo, Domicilio and Localidad share the cut.
        int total = 0;
        for (int c = 1; c <= 3; ++c)
            total += cab->sectionSize(c);
        for (int c = 1; c <= 3; ++c) {
            // Each column's share, rounded up so that the cuts together cover the excess. For
            // example, an excess of 100 with widths 200, 100 and 100 (total 400) cuts 50, 25 and
            // 25, giving 150, 75 and 75. A width that would fall below 60 stops at 60, so the fit
            // can still fall short.
            const int cut = (exceso * cab->sectionSize(c) + total - 1) / total;
            DBGrid1->setColumnWidth(c, std::max(kAnchoMinimo, cab->sectionSize(c) - cut));
        }
    }
    // The stretched last column grows from here to fill what is left.
    if (n > 0)
        DBGrid1->setColumnWidth(n - 1, ultima);
    // Recomputed with the trimmed widths; the window never grows beyond the available width and
    // keeps its height.
    resize(std::min(disponible, resto + fijas() + ultima + kHolgura), height());
    ajustarAPantalla(this);
}

void TFConsOrg::btVerClick()
{
    // Both windows show the one current record of `org`.
    if (!FOrg)
        return;
    FOrg->show();
    FOrg->raise();
    FOrg->activateWindow();
}

}  // namespace kez
