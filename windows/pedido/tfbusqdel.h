#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace kez {

class GrillaDatos;
class Tdm;

// "Selección del delito": finds an offence type in `tdel` and leaves its
// code in the current official request, which the caller has put into
// edit. Shown modally; accepted when an offence (not a category) was chosen.
class TFBusqDel : public QDialog {
    Q_OBJECT
public:
    explicit TFBusqDel(Tdm& dm, QWidget* parent = nullptr);
    ~TFBusqDel() override;

    // Empties the boxes and shows the request's offence (runs on every showing).
    void FormShow();
    // Filters the list by the boxes.
    void btBuscarClick();
    // Accepts the highlighted row when it is an offence.
    void btAceptarClick();
    // Closing: an accepted offence goes into the request; the filter is
    // switched off in every case.
    void done(int resultado) override;

    QLineEdit *edC_tdel, *edLey, *edArt, *edInc, *edDel;
    QToolButton *gmC_tdel, *gmLey, *gmArt, *gmInc, *gmDel;
    GrillaDatos* DBGrid1;
    QPushButton *btBuscar, *btAceptar, *btCerrar;

protected:
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    Tdm& dm_;
};

}  // namespace kez
