/*
 * Exercises the activity report window against a report file in a fresh temporary store for each
 * test. It checks the title and controls, the loading of existing lines, and that the whole list
 * is saved with CRLF endings only when the window closes. It also checks reading a file in a
 * single-byte Windows code page, clearing after a confirmation, and opening inside the screen.
 * Each test writes the file first with `escribir` and reads it back with `leer`, and answers
 * queued in the store's dialogs decide what a confirmation returns.
 */
#include "tests/support/almacen_temporal.h"
#include "windows/reporte/tfreporte.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

// Returns the whole file as bytes; a missing or unopenable file reads as empty, so a caller that
// must tell those apart checks existence separately.
QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool escribir(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

}  // namespace

class TestFreporte : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A new store before every test function, so no report file carries over from one test to the
    // next.
    void init() { carpeta_ = std::make_unique<AlmacenTemporal>(false); }
    void cleanup() { carpeta_.reset(); }

    void ventana()
    {
        TFreporte f;
        QCOMPARE(f.windowTitle(), "Reporte de Actividad ");
        QVERIFY(f.mrep->isReadOnly());
        QCOMPARE(f.btLimpiar->text(), "Limpiar");
        QCOMPARE(f.btCerrar->text(), "&Cerrar");
        // No file yet: an empty report.
        QVERIFY(f.lineas().isEmpty());
    }

    // Lines added and then the window closed are there at the next start;
    // closing rewrites the whole file.
    void sobreviveAlReinicio()
    {
        QVERIFY(escribir(archivo(), "vieja 1\r\nvieja 2\r\n"));
        {
            TFreporte f;
            QCOMPARE(f.lineas(), (QStringList{"vieja 1", "vieja 2"}));
            f.Agregar(QStringLiteral("12/03/2024 10:15 Recepción: 2 contestaciones"));
            QVERIFY(f.isVisible());
            // Closing through the button is what triggers the save checked below.
            f.btCerrar->click();
            QVERIFY(!f.isVisible());
        }
        // The file holds the two old lines followed by the added one, each ending in CRLF, with
        // the text encoded as UTF-8.
        QCOMPARE(leer(archivo()), QStringLiteral("vieja 1\r\nvieja 2\r\n12/03/2024 10:15 Recepción: 2 contestaciones\r\n")
                                      .toUtf8());
        TFreporte siguiente;
        QCOMPARE(siguiente.lineas().size(), 3);
        QCOMPARE(siguiente.lineas().last(), QStringLiteral("12/03/2024 10:15 Recepción: 2 contestaciones"));
    }

    // Only closing writes the file: lines added to a window never closed
    // again are lost.
    void sinCerrarNoSeGuarda()
    {
        QVERIFY(escribir(archivo(), "vieja\r\n"));
        {
            TFreporte f;
            f.Agregar(QStringLiteral("nueva"));
        }
        QCOMPARE(leer(archivo()), QByteArray("vieja\r\n"));
    }

    // A report of an earlier installation in the Windows code page.
    void archivoAnteriorEnCodigoWindows()
    {
        QVERIFY(escribir(archivo(), "Recepci\xf3n de contestaci\xf3n\r\n"));
        TFreporte f;
        QCOMPARE(f.lineas(), QStringList{QStringLiteral("Recepción de contestación")});
    }

    void limpiar_data()
    {
        QTest::addColumn<bool>("confirma");
        QTest::addColumn<QByteArray>("queda");
        QTest::newRow("sí") << true << QByteArray();
        // Declining leaves both lines; confirming empties the file without deleting it.
        QTest::newRow("no") << false << QByteArray("uno\r\ndos\r\n");
    }
    void limpiar()
    {
        QFETCH(bool, confirma);
        QFETCH(QByteArray, queda);
        QVERIFY(escribir(archivo(), "uno\r\ndos\r\n"));
        auto& d = carpeta_->dialogos();
        // The queued answer is what the warning below receives when the button asks for
        // confirmation.
        d.respuestas.push_back(confirma ? Dialogos::Respuesta::Si : Dialogos::Respuesta::No);
        TFreporte f;
        f.show();
        f.btLimpiar->click();
        QCOMPARE(d.mensajes.size(), 1);
        QCOMPARE(d.mensajes[0].texto, QStringLiteral("Todos los Datos serán Borrados. Desea Continuar?"));
        QCOMPARE(d.mensajes[0].titulo, "Advertencia");
        QVERIFY(d.mensajes[0].noPorDefecto);
        QVERIFY(f.close());
        // Checked apart from the content because `leer` would also read a missing file as empty.
        QVERIFY(QFile::exists(archivo()));
        QCOMPARE(leer(archivo()), queda);
    }

    // However it was placed, the window opens inside the screen.
    void abreDentroDeLaPantalla()
    {
        TFreporte f;
        const QRect zona = f.screen()->availableGeometry();
        // With its top-left corner only 100 by 50 pixels short of the bottom-right corner, any
        // larger window would reach past the screen edge.
        f.move(zona.bottomRight() - QPoint(100, 50));
        // Adding a line shows the window, and that is when it has to be brought back inside the
        // screen.
        f.Agregar(QStringLiteral("una línea"));
        QVERIFY(f.isVisible());
        // On failure the message gives the window's position and size.
        QVERIFY2(zona.contains(f.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())));
    }

private:
    QString archivo() const { return carpeta_->ruta(QStringLiteral("logp.txt")); }
    std::unique_ptr<AlmacenTemporal> carpeta_;
};

QTEST_MAIN(TestFreporte)
#include "test_freporte.moc"
