#pragma once
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kez {

// The activity report: the reception cycle and the answer handling add one
// line per event and bring it to the front. Its lines survive restarts in
// "logp.txt" in the program folder, written each time the window closes.
class TFreporte : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kArchivo = "logp.txt";

    // Loads "logp.txt" when it is there.
    explicit TFreporte(QWidget* parent = nullptr);

    // Appends a line and shows the window in front (not modally).
    void Agregar(const QString& linea);
    QStringList lineas() const;

    // "Limpiar": empties the report after the operator confirms.
    void btLimpiarClick();
    // "&Cerrar".
    void btCerrarClick();

    QPlainTextEdit* mrep;
    QPushButton *btLimpiar, *btCerrar;

protected:
    void closeEvent(QCloseEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void cargar();
    void guardar();
};

}  // namespace kez
