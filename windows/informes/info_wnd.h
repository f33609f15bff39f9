#pragma once
#include <QDialog>

class QPlainTextEdit;

namespace kez {

// A small note kept above the other windows while a long step runs: no
// caption, centred, one read-only line per step.
class TInfoWnd : public QDialog {
    Q_OBJECT
public:
    explicit TInfoWnd(QWidget* parent = nullptr);

    // Shows the note with `texto` as its only line.
    void ShowInfo(const QString& texto);
    // A new line: three blanks, the text and "...".
    void AddStep(const QString& texto);
    // "Ok." at the end of the last line.
    void StepDone();
    void HideInfo();

    QString texto() const;

private:
    void pintar();

    QPlainTextEdit* memo_;
};

}  // namespace kez
