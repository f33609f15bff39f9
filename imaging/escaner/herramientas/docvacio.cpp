// kez-docvacio ARCHIVO: writes the document window's placeholder, the page
// shown while no document is loaded: one framed A4 page at 200 DPI, 1 bit,
// Group 4, reading "Sin documento". The installation's DocVacio.tif was made
// with it.
#include "common/carpeta.h"
#include "imaging/escaner/archivos_pagina.h"
#include "imaging/escaner/documento_tiff.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: kez-docvacio ARCHIVO\n");
        return 2;
    }
    const QFileInfo destino(QString::fromLocal8Bit(argv[1]));
    kez::fijarCarpetaPrograma(destino.absolutePath());

    const int ancho = 1654, alto = 2339;  // A4 at 200 DPI
    QImage hoja(ancho, alto, QImage::Format_Grayscale8);
    hoja.fill(255);
    {
        QPainter p(&hoja);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setPen(QPen(Qt::black, 6));
        p.drawRect(QRect(100, 100, ancho - 200, alto - 200));
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(QRect(120, 120, ancho - 240, alto - 240));
        QFont letra(QStringLiteral("DejaVu Sans"));
        letra.setPixelSize(110);
        letra.setBold(true);
        p.setFont(letra);
        p.drawText(QRect(0, 0, ancho, alto), Qt::AlignCenter, QStringLiteral("Sin documento"));
    }
    QImage bn = hoja.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    kez::fijarDpi(bn, 200, 200);

    kez::EscritorDocumento escritor;
    if (!escritor.abrir(destino.fileName()) || !escritor.agregar(bn, kez::CodificacionPagina::Grupo4)
        || !escritor.terminar()) {
        std::fprintf(stderr, "kez-docvacio: %s\n", qPrintable(escritor.error()));
        return 1;
    }
    return 0;
}
