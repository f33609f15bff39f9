#pragma once
#include <QDialog>
#include <QVariant>

class QLabel;
class QPushButton;

namespace kez {

class Tdm;

// "Comparativo de Pedido - Boleta": the personal request beside the slip of
// `PedBol`, before a request whose data differ from its slip is sent.
class TFCompPedBol : public QDialog {
    Q_OBJECT
public:
    explicit TFCompPedBol(Tdm& dm, QWidget* parent = nullptr);

    // Fills the window from the current `pedp` record and `PedBol` and shows
    // it modally: true when the operator went on.
    bool MostrarComparacion(const QString& pago, const QVariant& regional, const QVariant& pedido);
    void btOKClick();

    // Equal pairs are shown in maroon, differing ones in navy.
    static const QColor kIgual;
    static const QColor kDistinto;

    // The values, request side and slip side.
    QLabel *Pedido, *Regional, *Codigo;
    QLabel *ApePed, *NomPed, *SexoPed, *FNacPed, *NacPed, *TdocPed, *PrefPed, *NumPed, *SufPed, *PadrePed,
        *ApeMadrePed, *NomMadrePed;
    QLabel *ApeBol, *NomBol, *SexoBol, *FNacBol, *NacBol, *TdocBol, *PrefBol, *NumBol, *SufBol, *PadreBol,
        *ApeMadreBol, *NomMadreBol;
    QPushButton *btOK, *btCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Tdm& dm_;
};

}  // namespace kez
