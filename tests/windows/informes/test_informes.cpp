#include "common/reloj.h"
#include "tests/support/almacen_temporal.h"
#include "tests/windows/informes/pdf_prueba.h"
#include "windows/informes/codigo39.h"
#include "windows/informes/instalacion_informes.h"
#include "windows/informes/rp_compr.h"
#include "windows/informes/rp_contes_priv.h"
#include "windows/informes/rp_oficio.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace kez;
using namespace kez::prueba;

namespace {

struct Alias {
    QString ape1, ape2, nom1, nom2, nom3;
};

// Stores a record through its dataset; fields by name.
bool grabar(Tdm& dm, Dataset* t, const QVariantMap& campos)
{
    dm.PostAutorizado = true;
    if (!t->insertar())
        return false;
    for (auto it = campos.constBegin(); it != campos.constEnd(); ++it)
        if (!t->setValor(it.key(), it.value())) {
            qWarning() << t->nombre() << it.key() << t->ultimoError();
            return false;
        }
    if (!t->post()) {
        qWarning() << t->nombre() << t->ultimoError();
        return false;
    }
    return true;
}

// A stored official request of body 1 (Capital Federal) with its aliases;
// `ped` stays on it. Its number comes from the sequence, its date from the clock.
bool pedidoOficial(Tdm& dm, const QVariantMap& cambios = {}, const QList<Alias>& alias = {})
{
    QVariantMap c{
        {"C_ORG", 1},
        {"X_SEC", "Secretaría 4"},
        {"X_DOM", "Av. Comodoro Py 2002"},
        {"X_LOC", "Buenos Aires"},
        {"C_TDEL", 101},
        {"C_PRIOR", 1},
        {"N_CAUSA", "C-4512/23"},
        {"X_APE1", "PEREZ"},
        {"X_APE2", "GOMEZ"},
        {"X_NOM1", "JUAN"},
        {"X_NOM2", "CARLOS"},
        {"C_SEXO", "M"},
        {"F_NAC", QDate(1980, 3, 15)},
        {"C_NAC", 1},
        {"N_DOC", 20345678},
        {"C_PROVCI", 4},
        {"X_NOMPADR1", "ALBERTO"},
        {"X_APEMADR1", "FERNANDEZ"},
        {"X_APEMADR2", "SOSA"},
        {"X_NOMMADR1", "MARIA"},
        {"X_NOMMADR2", "ELENA"},
    };
    for (auto it = cambios.constBegin(); it != cambios.constEnd(); ++it)
        c.insert(it.key(), it.value());
    if (!grabar(dm, dm.ped, c))
        return false;
    const QVariant numero = dm.ped->valor(QStringLiteral("C_PED"));
    for (const Alias& a : alias)
        if (!grabar(dm, dm.sup, {{"C_PED", numero}, {"X_APE1", a.ape1}, {"X_APE2", a.ape2},
                                 {"X_NOM1", a.nom1}, {"X_NOM2", a.nom2}, {"X_NOM3", a.nom3}}))
            return false;
    return dm.ped->buscarClave(numero);
}

// The personal request 1005 of office 1; `pedp` stays on it.
bool pedidoPersonal(Tdm& dm, const QVariantMap& cambios = {})
{
    QVariantMap c{
        {"C_PED", 1005},
        {"C_REG", 1},
        {"F_PED", QDate(2024, 6, 3)},
        {"X_APE1", "RODRIGUEZ"},
        {"X_APE2", "PAZ"},
        {"X_NOM1", "ANA"},
        {"X_NOM2", "LUCIA"},
        {"C_SEXO", "F"},
        {"C_NAC", 2},
        {"F_NAC", QDate(1991, 11, 2)},
        {"C_TDOC", "DU"},
        {"N_DOC", 30123456},
        {"C_EXPP", "RN"},
        {"X_NOMPADR1", "JOSE"},
        {"X_NOMPADR2", "LUIS"},
        {"X_APEMADR1", "PAZ"},
        {"X_NOMMADR1", "ROSA"},
        {"C_TRAM", "2"},
        {"C_PAGO", "12000000000000000000000000004321"},
        {"C_SEGUR", "K7P2X9QZ4M"},
        {"N_EXPE", 880011},
        {"N_CERT", "CU123456789AR"},
        {"X_OBS", "Entregar en mano"},
        {"C_RES", "N"},
    };
    for (auto it = cambios.constBegin(); it != cambios.constEnd(); ++it)
        c.insert(it.key(), it.value());
    // The sequence hands out the same number where the record rules take it from there.
    QSqlQuery q(dm.db());
    if (!q.exec(QStringLiteral("UPDATE sec SET N_SEC = 1004 WHERE C_SEC = 'pedp'")))
        return false;
    return grabar(dm, dm.pedp, c) && dm.pedp->buscarClave(c.value("C_PED"));
}

}  // namespace

Q_DECLARE_METATYPE(Alias)

class TestInformes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        reloj_.fijar(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
        Reloj::instalar(&reloj_);
        almacen_ = std::make_unique<AlmacenTemporal>();
        QVERIFY(almacen_->crearTdm());
        // The installation's artwork and wording beside the program.
        for (const char* archivo : {InstalacionInformes::kArchivoLogo, InstalacionInformes::kArchivoTextos})
            QVERIFY(QFile::copy(carpetaInstalacionDemo() + u'/' + QLatin1String(archivo),
                                almacen_->ruta(QLatin1String(archivo))));
    }
    void cleanup()
    {
        Reloj::instalar(nullptr);
        almacen_.reset();
    }

    // The text a bar code holds is what Code 39 can carry.
    void codigoDeBarras_data()
    {
        QTest::addColumn<QString>("asignado");
        QTest::addColumn<QString>("guardado");
        QTest::newRow("número y oficina") << "1005/1" << "1005/1";
        QTest::newRow("minúsculas") << "k7p2-x9" << "K7P2-X9";
        QTest::newRow("caracteres ajenos") << "AB_12#Ñ" << "AB12";
        QTest::newRow("vacío") << "" << "";
    }
    void codigoDeBarras()
    {
        QFETCH(QString, asignado);
        QFETCH(QString, guardado);
        const CodigoBarras39 c(asignado);
        QCOMPARE(c.texto(), guardado);
        QCOMPARE(c.vacio(), guardado.isEmpty());
        // Start, characters and stop: 13 modules each with its gap, one gap less.
        QCOMPARE(c.modulos(), guardado.isEmpty() ? 0 : 13 * (int(guardado.size()) + 2) - 1);
    }

    void oficio_data()
    {
        QTest::addColumn<QList<Alias>>("alias");
        QTest::addColumn<QVariant>("provinciaDocumento");
        QTest::addColumn<QString>("apellidos");
        QTest::addColumn<QString>("nombres");
        QTest::newRow("dos alias") << QList<Alias>{{"LOPEZ", "", "JUAN", "", ""}, {"DIAZ", "RUIZ", "PEDRO", "LUIS", ""}}
                                   << QVariant(4) << " o  LOPEZ  o  DIAZ RUIZ" << " o  JUAN   o  PEDRO LUIS ";
        QTest::newRow("sin alias ni provincia del documento") << QList<Alias>{} << QVariant() << "" << "";
        // More than the line holds: the letters narrow, the line stays one.
        QList<Alias> muchos;
        QString apellidos, nombres;
        for (const char* a : {"BALLESTEROS", "VILLANUEVA", "ECHEVERRIA", "SANTISTEBAN", "MONTENEGRO"}) {
            muchos.append({a, "FERNANDEZ", "MAXIMILIANO", "ALEJANDRO", ""});
            apellidos += QStringLiteral(" o  %1 FERNANDEZ").arg(a);
            nombres += QStringLiteral(" o  MAXIMILIANO ALEJANDRO ");
        }
        QTest::newRow("más alias que ancho de línea") << muchos << QVariant(4) << apellidos << nombres;
    }
    void oficio()
    {
        QFETCH(QList<Alias>, alias);
        QFETCH(QVariant, provinciaDocumento);
        QFETCH(QString, apellidos);
        QFETCH(QString, nombres);
        Tdm& dm = almacen_->dm();
        // Another request's alias must not show.
        QVERIFY(pedidoOficial(dm, {}, {{"OTRO", "", "NO", "", ""}}));
        QVERIFY(pedidoOficial(dm, {{"C_PROVCI", provinciaDocumento}}, alias));

        TrpOficio rp(dm);
        const QString pdf = almacen_->ruta("oficio.pdf");
        QString error;
        QVERIFY2(rp.ImprimirPdf(pdf, &error), qPrintable(error));
        QCOMPARE(rp.qrlbApe, "PEREZ GOMEZ");
        QCOMPARE(rp.qrlbNom, "JUAN CARLOS ");  // an empty third name leaves its blank
        QCOMPARE(rp.qrlbApeSup, apellidos);
        QCOMPARE(rp.qrlbNomSup, nombres);
        QCOMPARE(rp.LugarYFecha, "BUENOS AIRES, 05 de marzo de 2024");
        QCOMPARE(infoPdf(pdf, "Pages"), "1");
        QVERIFY(infoPdf(pdf, "Page size").contains("(A4)"));

        // Each alias continues the subject's own names on the same line.
        const QString texto = textoPdf(pdf);
        QCOMPARE(lineasCon(texto, "PEREZ GOMEZ"), QStringList{compactar("PEREZ GOMEZ" + apellidos)});
        QCOMPARE(lineasCon(texto, "JUAN CARLOS"), QStringList{compactar("JUAN CARLOS" + nombres)});
        QVERIFY(!texto.contains("OTRO"));
        // The issuing province (Córdoba) only with C_PROVCI.
        QVERIFY(texto.contains("Exp. Por:"));
        QCOMPARE(texto.contains("Córdoba"), provinciaDocumento.isValid());

        const QString todo = compactar(texto);
        for (const char* fijo :
             {"PEDIDO DE INFORMES SOBRE CONDENAS Y PROCESOS PENDIENTES", "ORGANISMO REQUIRENTE",
              "Fuero de Competencia - Nro.", "Secretaria:", "Calle - Nº:", "Localidad:", "Provincia:",
              "DATOS DEL CAUSANTE", "Motivo de la Solicitud / Delito Imputado:", "Causa Nº.", "Apellido(s):",
              "Nombre(s):", "Sexo:", "Fecha de Nacimiento:", "o Edad Presunta:", "Nacionalidad:", "D.N.I:",
              "Nombres del Padre:", "Apellidos de la Madre:", "Nombres de la Madre:", "Sello del Organismo",
              "Firma del Oficiante",
              // The request's values and the descriptions of its codes.
              "Juzgado Federal en lo Criminal y Correccional Nro 1", "SECRETARÍA 4", "Av. Comodoro Py 2002",
              "Capital Federal", "Homicidio simple", "C-4512/23", "Masculino", "15/03/1980", "Argentina",
              "20345678", "ALBERTO", "FERNANDEZ SOSA", "MARIA ELENA", "BUENOS AIRES, 05 de marzo de 2024",
              // The installation's wording.
              "Ministerio de Justicia (demostración)", "Registro Nacional de Antecedentes Penales",
              // The office as configured.
              "Oficina Regional de Demostración"})
            QVERIFY2(todo.contains(QString::fromUtf8(fijo)), fijo);
    }

    // The heading names the office as "Configuración" has it now.
    void oficioOficinaRenombrada()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(dm.GuardarConfig(QStringLiteral("x_reg"), QStringLiteral("Oficina Regional Norte")));
        QVERIFY(pedidoOficial(dm));
        TrpOficio rp(dm);
        const QString pdf = almacen_->ruta("oficio.pdf");
        QString error;
        QVERIFY2(rp.ImprimirPdf(pdf, &error), qPrintable(error));
        const QString todo = compactar(textoPdf(pdf));
        QVERIFY(todo.contains(QStringLiteral("Oficina Regional Norte")));
        QVERIFY(!todo.contains(QStringLiteral("Demostración")));
    }

    // The place and date line names the request's month in Spanish.
    void oficioFecha_data()
    {
        QTest::addColumn<QDate>("fecha");
        QTest::addColumn<QString>("texto");
        const char* meses[] = {"enero", "febrero", "marzo",     "abril",   "mayo",      "junio",
                               "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
        for (int m = 1; m <= 12; ++m)
            QTest::newRow(meses[m - 1]) << QDate(2023, m, m + 9)
                                        << QStringLiteral("BUENOS AIRES, %1 de %2 de 2023")
                                               .arg(m + 9, 2, 10, QLatin1Char('0'))
                                               .arg(QString::fromLatin1(meses[m - 1]));
        QTest::newRow("un día de una cifra") << QDate(2025, 1, 7) << "BUENOS AIRES, 07 de enero de 2025";
    }
    void oficioFecha()
    {
        QFETCH(QDate, fecha);
        QFETCH(QString, texto);
        reloj_.fijar(QDateTime(fecha, QTime(12, 0)));
        QVERIFY(pedidoOficial(almacen_->dm()));
        QCOMPARE(almacen_->dm().ped->valor("F_PED").toDate(), fecha);
        TrpOficio rp(almacen_->dm());
        rp.QuickRepBeforePrint();
        QCOMPARE(rp.LugarYFecha, texto);
    }

    // The preview fills the letter before it shows it.
    void oficioVistaPrevia()
    {
        QVERIFY(pedidoOficial(almacen_->dm(), {}, {{"LOPEZ", "", "JUAN", "", ""}}));
        TrpOficio rp(almacen_->dm());
        QTimer::singleShot(0, [] {
            if (QWidget* vista = QApplication::activeModalWidget())
                vista->close();
        });
        rp.Preview();
        QCOMPARE(rp.qrlbApeSup, " o  LOPEZ ");
        QCOMPARE(rp.LugarYFecha, "BUENOS AIRES, 05 de marzo de 2024");
    }

    // A request still without its number prints the letter without names.
    void oficioSinNumero()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(pedidoOficial(dm, {}, {{"LOPEZ", "", "JUAN", "", ""}}));
        QVERIFY(dm.ped->insertar());
        dm.ped->setValor("X_APE1", "NUEVO");
        TrpOficio rp(dm);
        QVERIFY(rp.ImprimirPdf(almacen_->ruta("oficio.pdf")));
        QVERIFY(!dm.qConsulta->activa());
        QVERIFY(rp.qrlbApe.isEmpty() && rp.qrlbApeSup.isEmpty());
        QVERIFY(textoPdf(almacen_->ruta("oficio.pdf")).contains("PEDIDO DE INFORMES"));
        dm.ped->cancelar();
    }

    void comprobante()
    {
        Tdm& dm = almacen_->dm();
        QVERIFY(pedidoPersonal(dm));
        TrpCompr rp(dm);
        const QString pdf = almacen_->ruta("comprobante.pdf");
        QString error;
        QVERIFY2(rp.ImprimirPdf(pdf, &error), qPrintable(error));
        QCOMPARE(rp.QRLabelBC1, "Regional:1 - Pedido:1005");
        QCOMPARE(rp.qrlCodSegur, "K7P2X9QZ4M");
        QCOMPARE(infoPdf(pdf, "Title"), "ComprobanteKEZ");
        QCOMPARE(infoPdf(pdf, "Pages"), "1");

        // Both bar codes read back: the request and office, and the security code.
        QCOMPARE(codigosPdf(pdf), (QStringList{"1005/1", "K7P2X9QZ4M"}));

        const QString todo = compactar(textoPdf(pdf));
        for (const char* fijo : {
                 "Comprobante del Trámite de Antecedentes Penales", "Regional:1 - Pedido:1005",
                 "Apellido(s): RODRIGUEZ PAZ", "Nombre(s): ANA LUCIA", "Sexo: Femenino", "Nacionalidad Bolivia",
                 "Fecha de Nacimiento: 02/11/1991", "Tipo de Documento: D.N.I.",
                 "Expedido Por: Registro Nacional de las Personas", "Nombres Padre: JOSE LUIS",
                 "Apellidos Madre: PAZ", "Nombre Madre: ROSA", "Tipo de Trámite: Urgente",
                 "Fecha de inicio del Trámite: 03/06/2024",
                 "Comprobante de pago: 12000000000000000000000000004321", "Firma del Solicitante",
                 "Iniciado en una sucursal KEZ", "Pedido: 1005", "Regional: 1", "Código de Seguridad:",
                 "K7P2X9QZ4M",
                 "y desde el menú elegir la opción KEZ",
                 "El certificado tiene una validez de noventa (90) días",
                 "La responsabilidad respecto a la conservación y guarda del Comprobante del Trámite de "
                 "Antecedentes Penales es exclusiva del titular del",
                 "trámite. La entrega del mismo implica expresamente la manifestación de voluntad para que un "
                 "tercero pueda acceder a la información solicitada.",
                 "IMPORTANTE: En caso de extravío del Comprobante del Trámite de Antecedentes Penales concurrir "
                 "personalmente con el",
                 "Documento de Identidad al lugar donde se inició el trámite.",
                 "Consultas: Tel. (011) 4000-5000 - consultas@kez.localhost"})
            QVERIFY2(todo.contains(QString::fromUtf8(fijo)), fijo);
        QVERIFY(todo.contains("Para acceder al certificado ingrese a: www.kez.localhost o también: " + rp.qrlURL_CERT));
        QCOMPARE(todo.count("Comprobante del Trámite de Antecedentes Penales"), 4);  // two titles, two notices
    }

    // "Número" is followed by the prefix, the number and the suffix that
    // exist; "Expedido Por:" only with an issuing authority.
    void comprobanteDocumento_data()
    {
        QTest::addColumn<QString>("prefijo");
        QTest::addColumn<QString>("sufijo");
        QTest::addColumn<QString>("expedido");
        QTest::addColumn<QString>("numero");
        QTest::newRow("solo el número") << "" << "" << "RN" << "30123456";
        QTest::newRow("prefijo") << "AR" << "" << "" << "AR 30123456";
        QTest::newRow("sufijo") << "" << "B" << "PF" << "30123456 B";
        QTest::newRow("los dos") << "AR" << "B" << "" << "AR 30123456 B";
    }
    void comprobanteDocumento()
    {
        QFETCH(QString, prefijo);
        QFETCH(QString, sufijo);
        QFETCH(QString, expedido);
        QFETCH(QString, numero);
        Tdm& dm = almacen_->dm();
        auto valor = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
        QVERIFY(pedidoPersonal(dm, {{"C_PREFIJO", valor(prefijo)}, {"C_SUFIJO", valor(sufijo)},
                                    {"C_EXPP", valor(expedido)}}));
        TrpCompr rp(dm);
        const QString pdf = almacen_->ruta("comprobante.pdf");
        QVERIFY(rp.ImprimirPdf(pdf));
        QCOMPARE(rp.QRLb1, prefijo);
        QCOMPARE(rp.QRLb39, sufijo);
        const QStringList lineas = lineasCon(textoPdf(pdf), "Número");
        QCOMPARE(lineas.size(), 1);
        static const QRegularExpression tras(QStringLiteral("Número (.*?)(?: Expedido Por: (.*))?$"));
        const auto m = tras.match(lineas.first());
        QVERIFY2(m.hasMatch(), qPrintable(lineas.first()));
        QCOMPARE(m.captured(1), numero);
        QCOMPARE(m.hasCaptured(2), !expedido.isEmpty());
    }

    void comprobanteUrlCert_data()
    {
        QTest::addColumn<QString>("configurada");
        QTest::addColumn<QString>("impresa");
        QTest::newRow("la de la instalación") << "" << "https://certificados.kez.localhost/kez";
        QTest::newRow("la configurada") << "https://otra.kez.localhost/cert" << "https://otra.kez.localhost/cert";
    }
    void comprobanteUrlCert()
    {
        QFETCH(QString, configurada);
        QFETCH(QString, impresa);
        Tdm& dm = almacen_->dm();
        // The demo installation configures the key: the default shows once it is gone.
        if (configurada.isEmpty()) {
            QVERIFY(dm.amb->localizar("C_AMB", "URL_CERT"));
            QVERIFY(dm.amb->borrar());
        } else
            QVERIFY(dm.GuardarConfig("URL_CERT", configurada));
        QVERIFY(pedidoPersonal(dm));
        TrpCompr rp(dm);
        const QString pdf = almacen_->ruta("comprobante.pdf");
        QVERIFY(rp.ImprimirPdf(pdf));
        QCOMPARE(rp.qrlURL_CERT, impresa);
        QVERIFY(compactar(textoPdf(pdf)).contains("o también: " + impresa));
    }

    void contestacion_data()
    {
        QTest::addColumn<QVariant>("codigoResultado");
        QTest::addColumn<QString>("resultado");
        QTest::newRow("resultado conocido") << QVariant("P") << "Con antecedentes";
        QTest::newRow("resultado que no está en res") << QVariant("Z") << "";
        QTest::newRow("sin resultado") << QVariant() << "";
    }
    void contestacion()
    {
        QFETCH(QVariant, codigoResultado);
        QFETCH(QString, resultado);
        reloj_.fijar(QDateTime(QDate(2024, 7, 9), QTime(10, 30)));
        Tdm& dm = almacen_->dm();
        QVERIFY(pedidoPersonal(dm, {{"C_RES", codigoResultado}}));
        TrpContesPriv rp(dm);
        const QString pdf = almacen_->ruta("contestacion.pdf");
        QString error;
        QVERIFY2(rp.ImprimirPdf(pdf, &error), qPrintable(error));
        QCOMPARE(rp.resultado, resultado);

        const QString texto = textoPdf(pdf);
        QCOMPARE(lineasCon(texto, "Resultado:"), QStringList{compactar("Resultado: " + resultado)});
        const QString todo = compactar(texto);
        for (const char* fijo : {"Ciudad Autónoma de Buenos Aires, 09/07/2024", "Contestación de Pedido Personal",
                                 "Código de Pedido 1005", "Número de Expediente 880011",
                                 "Apellidos: RODRIGUEZ PAZ", "Nombres: ANA LUCIA",
                                 "Pedido de Antecedentes enviado por carta Certificada",
                                 "Número de Carta Certificada: CU123456789AR", "Observaciones: Entregar en mano",
                                 "Ministerio de Justicia (demostración)"})
            QVERIFY2(todo.contains(QString::fromUtf8(fijo)), fijo);
    }

    // Without the installation's files the reports still print.
    void sinArchivosDeInstalacion()
    {
        for (const char* archivo : {InstalacionInformes::kArchivoLogo, InstalacionInformes::kArchivoTextos}) {
            QVERIFY(QFile::remove(almacen_->ruta(QLatin1String(archivo))));
            QFile::remove(almacen_->ruta("instalacion/" + QLatin1String(archivo)));
        }
        Tdm& dm = almacen_->dm();
        QVERIFY(pedidoPersonal(dm));
        TrpCompr rp(dm);
        const QString pdf = almacen_->ruta("comprobante.pdf");
        QVERIFY(rp.ImprimirPdf(pdf));
        QVERIFY(compactar(textoPdf(pdf)).contains("Iniciado en una sucursal KEZ"));
        QCOMPARE(codigosPdf(pdf), (QStringList{"1005/1", "K7P2X9QZ4M"}));
    }

private:
    RelojFijo reloj_{QDateTime()};
    std::unique_ptr<AlmacenTemporal> almacen_;
};

QTEST_MAIN(TestInformes)
#include "test_informes.moc"
