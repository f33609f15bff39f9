/*
 * Shows the finger grade list in a tool window kept above other windows, acting as the
 * VistaCalidad view that the shared grade-list code fills: a progress bar, a read-only text area
 * and a status label. ShowGradeList hands this window to kez::ShowGradeList, which drives it
 * through iniciar, lineas, progreso and estado.
 */
#include "biometrics/captura/ui/tfcalidad.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kez {

TFCalidad::TFCalidad(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FCalidad"));
    auto* caja = new QVBoxLayout(this);
    pbDedos = new QProgressBar(this);
    mmCalidad = new QPlainTextEdit(this);
    mmCalidad->setReadOnly(true);
    mmCalidad->setMinimumSize(420, 260);
    auto* barra = new QStatusBar(this);
    barra->setSizeGripEnabled(false);
    sbEstado = new QLabel(barra);
    barra->addWidget(sbEstado, 1);
    caja->addWidget(pbDedos);
    caja->addWidget(mmCalidad, 1);
    caja->addWidget(barra);
}

int TFCalidad::ShowGradeList(const QString& title, const Dedos& dedos) { return kez::ShowGradeList(title, dedos, *this); }

void TFCalidad::iniciar(const QString& titulo, int maximo)
{
    setWindowTitle(titulo);
    pbDedos->setRange(0, maximo);
    pbDedos->setValue(0);
    sbEstado->clear();
    mmCalidad->clear();
    // show() rather than exec(), so the list does not block the capture window.
    show();
    raise();
}

// Each call replaces the whole text.
void TFCalidad::lineas(const QStringList& texto) { mmCalidad->setPlainText(texto.join(u'\n')); }

void TFCalidad::progreso(int posicion) { pbDedos->setValue(posicion); }

void TFCalidad::estado(const QString& texto) { sbEstado->setText(texto); }

}  // namespace kez
