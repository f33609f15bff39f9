#pragma once
#include <QDialog>

class QLabel;

namespace kez {

// "Acerca de KEZ Regional": copies the main window's version text each time
// it is shown, and says which program folder is in use.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(const QLabel* versionPrincipal, QWidget* parent = nullptr);
    QLabel* Version;
    QLabel* Carpeta;

protected:
    void showEvent(QShowEvent* e) override;

private:
    const QLabel* versionPrincipal_;
};

}  // namespace kez
