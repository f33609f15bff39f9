// No scanner at all: SANE configured with no backend.
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "imaging/escaner/ui/ttwaincaps.h"
#include "imaging/escaner/ui/ttwainform.h"
#include "tests/imaging/escaner/ayudas_escaner.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;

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
        const QString texto = QStringLiteral("No se encontró ningún escáner.\rVerifique que esté conectado y encendido.");
        TTwainForm twain;
        twain.btMultiClick();
        QCOMPARE(twain.UltimoResultado, TTwainForm::Resultado::SinEscaner);
        QCOMPARE(dialogos.textos(), QStringList{texto});
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("out.tif"))));
        QVERIFY(twain.SelectSourceBtn->isEnabled());
        dialogos.mensajes.clear();
        twain.SelectSource();
        QCOMPARE(dialogos.textos(), QStringList{texto});
        QVERIFY(twain.SelectSourceBtn->isEnabled());
        dialogos.mensajes.clear();
        TTwainCaps caps(QString{});
        caps.Button1Click();
        QCOMPARE(dialogos.textos(), QStringList{texto});
    }
};

QTEST_MAIN(TestEscanerSinDispositivo)
#include "test_escaner_sin_dispositivo.moc"
