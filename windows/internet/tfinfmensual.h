#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kez {

class Tdm;

// "Informe mesual": the central web server's monthly sheet of this office,
// opened in the desktop's browser.
class TFInfMensual : public QDialog {
    Q_OBJECT
public:
    explicit TFInfMensual(Tdm& dm, QWidget* parent = nullptr);

    void btOKClick();

    QLineEdit *edn_mes, *edn_anio;
    QPushButton *btOK, *btCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Tdm& dm_;
};

}  // namespace kez
