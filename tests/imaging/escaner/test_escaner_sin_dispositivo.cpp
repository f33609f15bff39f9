// No scanner at all: SANE configured with no backend.
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "imaging/escaner/ui/ttwaincaps.h"
#include "imaging/escaner/ui/ttwainform.h"
#include "tests/imaging/escaner/ayudas_escaner.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;

// DialogosGuion is installed for the whole run through Dialogos::instalar and removed in
// cleanupTestCase. The tests read back the texts it collected.
class TestEscanerSinDispositivo : public QObject {
    Q_OBJECT
    QTemporaryDir sane, carpeta;
    DialogosGuion dialogos;

private Q_SLOTS:
    void initTestCase()
    {
        prueba::configurarSane(sane, false);
        fijarCarpetaPrograma(carpeta.path());
        Dialogos::instalar(&dialogos);
    }
    void cleanupTestCase() { Dialogos::instalar(nullptr); }

    void mensajeClaro()
    {
        // \r separates the two lines of the message. Each path below must produce exactly this
        // text, once.
        const QString texto = QStringLiteral("No se encontró ningún escáner.\rVerifique que esté conectado y encendido.");
        TTwainForm twain;
        // A scan with no device must end as SinEscaner, write no out.tif, and leave source
        // selection enabled so the operator can try again.
        twain.btMultiClick();
        QCOMPARE(twain.UltimoResultado, TTwainForm::Resultado::SinEscaner);
        QCOMPARE(dialogos.textos(), QStringList{texto});
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("out.tif"))));
        QVERIFY(twain.SelectSourceBtn->isEnabled());
        // Clearing before each action makes every action show the message on its own.
        dialogos.mensajes.clear();
        twain.SelectSource();
        QCOMPARE(dialogos.textos(), QStringList{texto});
        QVERIFY(twain.SelectSourceBtn->isEnabled());
        dialogos.mensajes.clear();
        // The capability viewer with an empty device name must give the same message from its Get
        // Caps button.
        TTwainCaps caps(QString{});
        caps.Button1Click();
        QCOMPARE(dialogos.textos(), QStringList{texto});
    }

    // The operator reads Spanish on the scanner's windows; the English left
    // is the fixed wording of the capability viewer's TWAIN terms.
    void textosEnEspanol_data()
    {
        QTest::addColumn<bool>("capacidades");
        QTest::newRow("configuración") << false;
        QTest::newRow("capacidades") << true;
    }
    void textosEnEspanol()
    {
        QFETCH(bool, capacidades);
        // Each row builds one window: TTwainCaps when capacidades is true, otherwise TTwainForm.
        std::unique_ptr<QWidget> w;
        if (capacidades)
            w = std::make_unique<TTwainCaps>(QString{});
        else
            w = std::make_unique<TTwainForm>();
        // Gathers the title plus every label, button text and group title found among the window's
        // children.
        QStringList textos{w->windowTitle()};
        for (QLabel* l : w->findChildren<QLabel*>())
            textos << l->text();
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            textos << b->text();
        for (QGroupBox* g : w->findChildren<QGroupBox*>())
            textos << g->title();
        // Fixed TWAIN wording of the capability viewer, exempt only when it is the whole text.
        static const QStringList fijos{
            QStringLiteral("View Twain Capabilities"), QStringLiteral("Get Caps"), QStringLiteral("TWON_RANGE Values"),
            QStringLiteral("TWON_ENUMERATION Values"), QStringLiteral("Meaning"), QStringLiteral("MinValue"),
            QStringLiteral("MaxValue"), QStringLiteral("StepSize"), QStringLiteral("CurrentValue"),
            QStringLiteral("DefaultValue")};
        // Matches whole words in any case. A text outside fijos that holds one of these fails, and
        // QVERIFY2 prints it.
        static const QRegularExpression ingles(
            QStringLiteral("\\b(Name|Data|Type|Container|Unit|Values?|Scan|Exit|Select|Source|Settings|Cancel|Close|"
                           "Save|Load|Pages?|Error|Skew|Deskewing|Brightness|Contrast|Resolution|Left|Right|Top|"
                           "Bottom|Rotate|Multiple)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        for (const QString& t : std::as_const(textos))
            if (!fijos.contains(t))
                QVERIFY2(!ingles.match(t).hasMatch(), qPrintable(t));
    }
};

QTEST_MAIN(TestEscanerSinDispositivo)
#include "test_escaner_sin_dispositivo.moc"
