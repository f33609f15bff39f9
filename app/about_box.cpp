#include "app/about_box.h"

#include "common/carpeta.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

TAboutBox::TAboutBox(const QLabel* versionPrincipal, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), versionPrincipal_(versionPrincipal)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Acerca de KEZ Regional"));
    auto* capa = new QVBoxLayout(this);
    auto* titulo = new QLabel(QStringLiteral("KEZ - Módulo Regional"), this);
    QFont f = titulo->font();
    f.setBold(true);
    titulo->setFont(f);
    Version = new QLabel(this);
    Version->setObjectName(QStringLiteral("Version"));
    // Where the office's data is, for whoever backs it up or moves it.
    Carpeta = new QLabel(this);
    Carpeta->setObjectName(QStringLiteral("Carpeta"));
    Carpeta->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    cerrar->setDefault(true);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    capa->addWidget(titulo, 0, Qt::AlignHCenter);
    capa->addWidget(Version, 0, Qt::AlignHCenter);
    capa->addWidget(Carpeta, 0, Qt::AlignHCenter);
    capa->addWidget(cerrar, 0, Qt::AlignHCenter);
}

void TAboutBox::showEvent(QShowEvent* e)
{
    Version->setText(versionPrincipal_ ? versionPrincipal_->text() : QString());
    Carpeta->setText(QStringLiteral("Carpeta de datos: ") + QDir::toNativeSeparators(carpetaPrograma()));
    QDialog::showEvent(e);
}

}  // namespace kez
