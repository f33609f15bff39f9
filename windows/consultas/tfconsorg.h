#pragma once
#include <QDialog>
#include <QPointer>

class QPushButton;

namespace kez {

class GrillaDatos;
class NavegadorDatos;
class TFOrg;
class Tdm;

// "KEZ - Consulta de Organismos": the list of the requesting bodies, from
// which the maintenance window opens on the highlighted body.
class TFConsOrg : public QDialog {
    Q_OBJECT
public:
    explicit TFConsOrg(Tdm& dm, QWidget* parent = nullptr);
    ~TFConsOrg() override;

protected:
    void showEvent(QShowEvent* evento) override;
public:

    // Shows the maintenance window (not modally) on the current body.
    void btVerClick();

    // The maintenance window, set by whoever creates both.
    QPointer<TFOrg> FOrg;

    GrillaDatos* DBGrid1;
    NavegadorDatos* DBNavigator1;
    QPushButton *btVer, *btSalir;

private:
    Tdm& dm_;
};

}  // namespace kez
