#pragma once
#include "store/consulta.h"
#include "store/dataset.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>

namespace kez {

class EnlaceCampo;
class FuenteDatos;

// A lookup combo box bound to a key field: it lists the display values of
// another table or query and stores the key of the chosen row in the field.
// While the dataset browses, a choice puts it into edit when the data
// source allows it; otherwise the list does not open and nothing changes.
class ComboBusqueda : public QComboBox {
    Q_OBJECT
public:
    ComboBusqueda(FuenteDatos* fuente, const QString& campo, QWidget* parent = nullptr);
    ~ComboBusqueda() override;

    FuenteDatos* fuente() const;
    QString campo() const;

    // The list: every row of `lista`, showing `campoMostrar`, keyed by `campoClave`.
    void setLista(Dataset* lista, const QString& campoClave, const QString& campoMostrar);
    // The list from a query; columns by name among its column definitions.
    void setLista(Consulta* lista, const QString& columnaClave, const QString& columnaMostrar);
    // The list from a query; columns by their place in its result.
    void setLista(Consulta* lista, int columnaClave, int columnaMostrar);

    // Reads the list again (done on every change of its table or query).
    void recargarLista();
    // Shows the field of the current record again.
    void mostrar();

    void showPopup() override;

protected:
    // Typed letters choose the first item they begin, accents and case aside;
    // delete and backspace empty the field.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void alElegir(int indice);
    void desconectarLista();
    int buscarClave(const QVariant& clave) const;

    EnlaceCampo* enlace_;
    QPointer<Dataset> tablaLista_;
    QPointer<Consulta> consultaLista_;
    QString campoClave_, campoMostrar_;
    int columnaClave_ = -1, columnaMostrar_ = -1;
    QString buscado_;
    QElapsedTimer tecleo_;
};

}  // namespace kez
