#include "store/ui/combo_busqueda.h"

#include "store/consulta.h"
#include "store/dataset.h"
#include "store/ui/enlace_campo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

namespace kez {

namespace {

constexpr int kLetrasVisibles = 14;
constexpr int kMargenLista = 24;
constexpr int kAnchoSinPantalla = 900;

// Keys read from different places differ in type (5, 5.0, "5").
bool mismaClave(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return false;
    return a.toString().trimmed() == b.toString().trimmed();
}

// Letters as the operator types them: no accents, no case ("Cor" finds
// "Córdoba").
QString sinAcentos(const QString& texto)
{
    QString r;
    for (QChar c : texto.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            r += c;
    return r.toCaseFolded();
}

}  // namespace

ComboBusqueda::ComboBusqueda(FuenteDatos* fuente, const QString& campo, QWidget* parent)
    : QComboBox(parent), enlace_(new EnlaceCampo(fuente, campo, this))
{
    setEditable(false);
    // A long description (a body's name runs to 80 characters) must not
    // widen the window past the screen; the open list still shows it whole.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kLetrasVisibles);
    connect(enlace_, &EnlaceCampo::mostrar, this, &ComboBusqueda::mostrar);
    connect(this, &QComboBox::activated, this, &ComboBusqueda::alElegir);
}

ComboBusqueda::~ComboBusqueda() = default;

FuenteDatos* ComboBusqueda::fuente() const { return enlace_->fuente(); }
QString ComboBusqueda::campo() const { return enlace_->campo(); }

void ComboBusqueda::desconectarLista()
{
    if (tablaLista_)
        disconnect(tablaLista_, nullptr, this, nullptr);
    if (consultaLista_)
        disconnect(consultaLista_, nullptr, this, nullptr);
    tablaLista_ = nullptr;
    consultaLista_ = nullptr;
}

void ComboBusqueda::setLista(Dataset* lista, const QString& campoClave, const QString& campoMostrar)
{
    desconectarLista();
    tablaLista_ = lista;
    campoClave_ = campoClave;
    campoMostrar_ = campoMostrar;
    if (lista)
        connect(lista, &Dataset::datosCambiados, this, &ComboBusqueda::recargarLista);
    recargarLista();
}

void ComboBusqueda::setLista(Consulta* lista, const QString& columnaClave,
                             const QString& columnaMostrar)
{
    int clave = -1, mostrar = -1;
    if (lista) {
        const auto& columnas = lista->columnas();
        for (int i = 0; i < columnas.size(); ++i) {
            if (columnas[i].nombre.compare(columnaClave, Qt::CaseInsensitive) == 0)
                clave = i;
            if (columnas[i].nombre.compare(columnaMostrar, Qt::CaseInsensitive) == 0)
                mostrar = i;
        }
    }
    setLista(lista, clave, mostrar);
}

void ComboBusqueda::setLista(Consulta* lista, int columnaClave, int columnaMostrar)
{
    desconectarLista();
    consultaLista_ = lista;
    columnaClave_ = columnaClave;
    columnaMostrar_ = columnaMostrar;
    if (lista)
        connect(lista, &Consulta::datosCambiados, this, &ComboBusqueda::recargarLista);
    recargarLista();
}

void ComboBusqueda::recargarLista()
{
    const QSignalBlocker bloqueo(this);
    clear();
    if (tablaLista_ && tablaLista_->activo()) {
        const auto& def = tablaLista_->definicion();
        const int clave = def.indiceCampo(campoClave_);
        const int mostrar = def.indiceCampo(campoMostrar_);
        if (clave >= 0 && mostrar >= 0) {
            // Lookup lists are small reference tables: read them whole. The
            // row ids are asked for because without them the rows come with
            // the row id in front.
            QList<qint64> ids;
            const auto filas = tablaLista_->leerPagina(0, tablaLista_->contarRegistros(), &ids);
            for (const auto& fila : filas)
                addItem(fila.value(mostrar).toString(), fila.value(clave));
        }
    } else if (consultaLista_ && consultaLista_->activa() && columnaClave_ >= 0
               && columnaMostrar_ >= 0) {
        const auto filas = consultaLista_->leerPagina(0, consultaLista_->contar());
        for (const auto& fila : filas)
            addItem(fila.value(columnaMostrar_).toString(), fila.value(columnaClave_));
    }
    // The list shows whole names (its scroll bar beside them), within the screen.
    const int barra = view()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view());
    const int pantalla = screen() ? screen()->availableGeometry().width() : kAnchoSinPantalla;
    view()->setMinimumWidth(std::min(view()->sizeHintForColumn(0) + barra + kMargenLista, pantalla));
    mostrar();
}

int ComboBusqueda::buscarClave(const QVariant& clave) const
{
    for (int i = 0; i < count(); ++i)
        if (mismaClave(itemData(i), clave))
            return i;
    return -1;
}

void ComboBusqueda::mostrar()
{
    const int i = buscarClave(enlace_->valor());
    if (currentIndex() != i) {
        const QSignalBlocker bloqueo(this);
        setCurrentIndex(i);
    }
}

void ComboBusqueda::showPopup()
{
    if (!enlace_->modificable())
        return;
    QComboBox::showPopup();
}

void ComboBusqueda::keyPressEvent(QKeyEvent* e)
{
    const bool sinModificadores = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Delete and backspace empty the field, as its clear button does.
    if (sinModificadores && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)) {
        if (enlace_->comenzarCambio())
            enlace_->escribir(QVariant());
        mostrar();
        e->accept();
        return;
    }
    const QString letra = e->text();
    if (sinModificadores && !letra.isEmpty() && letra.at(0).isPrint()) {
        if (!tecleo_.isValid() || tecleo_.elapsed() > QApplication::keyboardInputInterval())
            buscado_.clear();
        tecleo_.start();
        buscado_ += sinAcentos(letra);
        for (int i = 0; i < count(); ++i) {
            if (sinAcentos(itemText(i)).startsWith(buscado_)) {
                if (i != currentIndex())
                    alElegir(i);
                break;
            }
        }
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void ComboBusqueda::alElegir(int indice)
{
    if (indice >= 0 && enlace_->comenzarCambio())
        enlace_->escribir(itemData(indice));
    mostrar();
}

}  // namespace kez
