#pragma once
#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace kez {

class Tdm;

// What the retrieval reaches of the personal request window.
struct VentanasInternet {
    // The slip code's decoding on the current `pedp` record (procedure
    // type, priority, bank, payment date).
    std::function<void(const QString& talon)> DecodificaTalon;
    // The personal request window on the current `pedp` record, which is
    // still being inserted.
    std::function<void()> FPedP;
};

// "Recuperar Trámite de Internet": a procedure started on the web becomes a
// new personal request. "&Consultar" stays disabled until the personal
// request window is wired: a retrieved record must have a window to end in.
class TFSelInternet : public QDialog {
    Q_OBJECT
public:
    explicit TFSelInternet(Tdm& dm, VentanasInternet ventanas = {}, QWidget* parent = nullptr);
    void setVentanas(VentanasInternet ventanas);

    void btConsClick();

    QLineEdit *edBoleta, *edDoc;
    QPushButton* btCons;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Tdm& dm_;
    VentanasInternet v_;
};

}  // namespace kez
