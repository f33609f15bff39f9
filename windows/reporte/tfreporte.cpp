/*
 * Keeps an activity report in a read-only, non-wrapping text box that persists between runs in a
 * file in the program folder. The constructor builds the box and its two buttons, then loads the
 * file. Each later line comes in through Agregar, and closing the window writes every line back.
 * Loading accepts UTF-8 and otherwise reads the bytes as Latin-1. Saving always writes UTF-8 with
 * CRLF endings through QSaveFile.
 */
#include "windows/reporte/tfreporte.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/ui/ventanas.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace kez {

TFreporte::TFreporte(QWidget* parent) : QWidget(parent, kVentanaConDueno)
{
    setObjectName(QStringLiteral("Freporte"));
    setWindowTitle(QStringLiteral("Reporte de Actividad "));
    resize(620, 420);

    mrep = new QPlainTextEdit(this);
    mrep->setObjectName(QStringLiteral("mrep"));
    mrep->setReadOnly(true);
    mrep->setLineWrapMode(QPlainTextEdit::NoWrap);
    btLimpiar = new QPushButton(QStringLiteral("Limpiar"), this);
    btCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btLimpiar);
    botones->addWidget(btCerrar);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(mrep);
    capa->addLayout(botones);

    connect(btLimpiar, &QPushButton::clicked, this, &TFreporte::btLimpiarClick);
    connect(btCerrar, &QPushButton::clicked, this, &TFreporte::btCerrarClick);

    cargar();
}

void TFreporte::Agregar(const QString& linea)
{
    mrep->appendPlainText(linea);
    show();
    raise();
    activateWindow();
}

QStringList TFreporte::lineas() const
{
    // An empty document yields no lines instead of the single empty string split would give, so
    // guardar does not write a lone CRLF.
    if (mrep->document()->isEmpty())
        return {};
    return mrep->toPlainText().split(u'\n');
}

void TFreporte::btLimpiarClick()
{
    if (Dialogos::actual().preguntaDestructiva(QStringLiteral("Todos los Datos serán Borrados. Desea Continuar?"),
                                    Dialogos::Tipo::Advertencia, Dialogos::BotonSi | Dialogos::BotonNo,
                                    QStringLiteral("Advertencia"))
        == Dialogos::Respuesta::Si)
        mrep->clear();
}

void TFreporte::btCerrarClick() { close(); }

void TFreporte::showEvent(QShowEvent* evento)
{
    QWidget::showEvent(evento);
    ajustarAPantalla(this);
}

void TFreporte::closeEvent(QCloseEvent* evento)
{
    guardar();
    QWidget::closeEvent(evento);
}

void TFreporte::cargar()
{
    QFile f(enCarpeta(QString::fromLatin1(kArchivo)));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray datos = f.readAll();
    // Files of earlier installations are in the Windows code page.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString texto = utf8(datos);
    // One invalid UTF-8 sequence is enough to decode the whole file as Latin-1.
    if (utf8.hasError())
        texto = QString::fromLatin1(datos);
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The last CRLF ends a line rather than starting an empty one: "a\r\nb\r\n" becomes "a\nb",
    // which guardar writes back as "a\r\nb\r\n", so the file does not grow by a blank line on each
    // load and save.
    if (texto.endsWith(u'\n'))
        texto.chop(1);
    mrep->setPlainText(texto);
}

void TFreporte::guardar()
{
    QByteArray datos;
    for (const QString& linea : lineas())
        datos += linea.toUtf8() + "\r\n";
    QSaveFile f(enCarpeta(QString::fromLatin1(kArchivo)));
    // A failed open, a short write or a failed commit shows the error, and the earlier file stays
    // as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(datos) != datos.size() || !f.commit())
        Dialogos::actual().mensaje(
            QStringLiteral("No se puede escribir %1: %2").arg(f.fileName(), f.errorString()), Dialogos::Tipo::Error);
}

}  // namespace kez
