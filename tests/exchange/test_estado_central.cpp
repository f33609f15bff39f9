/*
 * Tests for reading the central unit's status listings and applying them to local requests. Line
 * splitting, line parsing and listing text decoding are each checked against tables of cases. The
 * report functions are then fed listing lines against a fresh temporary store, which holds
 * official requests in ped and personal ones in pedp. Each test compares the report area's lines
 * with the states and case numbers read back by SQL. A fixed clock is installed in init, so every
 * title carries kAhora's timestamp. The last tests cover ProcesaEstado picking up .DAT files, its
 * size limit, and saving and reloading the area.
 */
#include "common/reloj.h"
#include "exchange/estado_central.h"
#include "tests/support/almacen_temporal.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

const QDateTime kAhora(QDate(2026, 12, 12), QTime(9, 5, 7));
const QString kTitulo = QStringLiteral("Estado de pedidos oficiales en KEZ Central al 12/12/2026 09:05:07");
// The title line is underlined with 72 '=' signs.
const QString kRegla(72, u'=');
// Columns are left-aligned and padded to widths 10, 30 and 10, with one space between them. A
// longer value is not cut, so the case "U12345678901" in the 1239 row runs past its width.
const QString kCabecera = QStringLiteral("Pedido     Estado                         Trámite   ");
const QString kGuiones = QStringLiteral("---------- ------------------------------ ----------");

}  // namespace

class TestEstadoCentral : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    // Installed in init and removed in cleanup, so report titles always show 12/12/2026 09:05:07.
    RelojFijo reloj_{kAhora};

    Tdm& dm() { return a->dm(); }
    QStringList area() { return AreaEstadoCentral::de(dm()).lineas(); }

    // Runs s with positional binds. On failure it logs the statement and driver error and returns
    // false, so the calling QVERIFY fails with the reason in the log.
    bool sql(const QString& s, const QVariantList& p = {})
    {
        QSqlQuery q(dm().db());
        q.prepare(s);
        for (const auto& v : p)
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning() << s << q.lastError().text();
            return false;
        }
        return true;
    }
    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // finds no row.
    QVariant uno(const QString& s, const QVariantList& p = {})
    {
        QSqlQuery q(dm().db());
        q.prepare(s);
        for (const auto& v : p)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }
    // An official request with this number and state, stored through the rules.
    void oficial(int numero, const QString& estado, qint64 expediente = 0)
    {
        // The request is stored through the store's own insert and post. Its number, state and
        // case number are then overwritten directly on that rowid, and an expediente of 0 is
        // written as NULL.
        QVERIFY(a->insertarPedidoCompleto());
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        QVERIFY(sql(QStringLiteral("UPDATE ped SET C_PED = ?, C_EST = ?, N_EXPE = ? WHERE rowid = ?"),
                    {numero, estado, expediente ? QVariant(expediente) : QVariant(), dm().ped->rowid()}));
        dm().FlushBuffers(dm().ped);
    }
    void personal(int numero, const QString& estado, const QString& resultado = {})
    {
        // Personal requests are inserted straight into pedp with C_REG 7, and an empty resultado
        // is stored as NULL.
        QVERIFY(sql(QStringLiteral("INSERT INTO pedp (C_PED, C_REG, C_EST, C_RES) VALUES (?, 7, ?, ?)"),
                    {numero, estado, resultado.isEmpty() ? QVariant() : QVariant(resultado)}));
        dm().FlushBuffers(dm().pedp);
    }
    QString estadoDe(const char* tabla, int numero)
    {
        // Gives an empty string when no row has that number.
        return uno(QStringLiteral("SELECT C_EST FROM %1 WHERE C_PED = ?").arg(QLatin1String(tabla)), {numero})
            .toString();
    }
    QVariant campoDe(const char* tabla, const char* campo, int numero)
    {
        return uno(QStringLiteral("SELECT %1 FROM %2 WHERE C_PED = ?").arg(QLatin1String(campo), QLatin1String(tabla)),
                   {numero});
    }

private Q_SLOTS:
    void init()
    {
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        dm().VersionPrograma = QStringLiteral("2.18b");
        // Letter codes as the central unit sends them.
        QVERIFY(sql(QStringLiteral("INSERT INTO estcent (C_ESTCENT, x_estcent) VALUES ('T', 'En trámite'), "
                                   "('C', 'Contestado'), ('R', 'Rechazado')")));
    }
    void cleanup()
    {
        // The store is dropped before the clock is uninstalled, so the clock stays installed for
        // as long as the store exists.
        a.reset();
        Reloj::instalar(nullptr);
    }

    void partirLineas_data()
    {
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<QStringList>("lineas");
        // CRLF, a lone CR and a lone LF each end one line. "\n\r" counts as two breaks and yields
        // an empty line. A final break adds no empty line, blanks are kept, and an empty body
        // gives no lines.
        QTest::newRow("vacío") << QString() << QStringList();
        QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("cr solo") << QStringLiteral("a\rb") << QStringList{"a", "b"};
        QTest::newRow("lf solo") << QStringLiteral("a\nb") << QStringList{"a", "b"};
        QTest::newRow("lf cr son dos") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("última sin salto") << QStringLiteral("1;T|5\r\n2;C|6") << QStringList{"1;T|5", "2;C|6"};
        QTest::newRow("vacías entre medio") << QStringLiteral("\r\n\r\nx") << QStringList{"", "", "x"};
        QTest::newRow("cr cr lf") << QStringLiteral("a\r\r\nb") << QStringList{"a", "", "b"};
        QTest::newRow("blancos conservados") << QStringLiteral(" a \n") << QStringList{" a "};
    }
    void partirLineas()
    {
        QFETCH(QString, cuerpo);
        QFETCH(QStringList, lineas);
        QCOMPARE(PartirLineas(cuerpo), lineas);
    }

    void lineaEstado_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("valida");
        QTest::addColumn<int>("pedido");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("expediente");
        // The format is number;code|case. Surrounding blanks are trimmed and text after the first
        // bar is the case. "1;|5" (bar as third character) yields neither code nor case, while
        // "12;|5" yields an empty code and case "5".
        QTest::newRow("completa") << "1234;T|567" << true << 1234 << "T" << "567";
        QTest::newRow("blancos alrededor") << "  1234;T|567 \t" << true << 1234 << "T" << "567";
        QTest::newRow("sin barra") << "1234;C" << true << 1234 << "" << "";
        QTest::newRow("barra al final") << "1234;C|" << true << 1234 << "C" << "";
        QTest::newRow("barra en el tercer carácter") << "1;|5" << true << 1 << "" << "";
        QTest::newRow("barra en el cuarto") << "1;T|5" << true << 1 << "T" << "5";
        QTest::newRow("código vacío") << "12;|5" << true << 12 << "" << "5";
        QTest::newRow("dos barras") << "12;T|5|6" << true << 12 << "T" << "5|6";
        QTest::newRow("ceros a la izquierda") << "0012;T|5" << true << 12 << "T" << "5";
        // 2147483647 is accepted and one more is rejected. Zero, a sign, a "$" prefix, inner
        // blanks, a NUL and a 600-digit tail are all rejected too.
        QTest::newRow("máximo entero") << "2147483647;T|1" << true << 2147483647 << "T" << "1";
        QTest::newRow("no cabe") << "2147483648;T|1" << false << 0 << "" << "";
        QTest::newRow("enorme") << "99999999999999999999999;T|1" << false << 0 << "" << "";
        QTest::newRow("sin punto y coma") << "1234T|567" << false << 0 << "" << "";
        QTest::newRow("punto y coma primero") << ";T|567" << false << 0 << "" << "";
        QTest::newRow("cero") << "0;T|5" << false << 0 << "" << "";
        QTest::newRow("negativo") << "-5;T|5" << false << 0 << "" << "";
        QTest::newRow("con signo") << "+5;T|5" << false << 0 << "" << "";
        QTest::newRow("hexadecimal") << "$1F;T|5" << false << 0 << "" << "";
        QTest::newRow("blanco dentro") << "12 ;T|5" << false << 0 << "" << "";
        QTest::newRow("barra antes del punto y coma") << "1|2;T" << false << 0 << "" << "";
        QTest::newRow("NUL") << QString::fromUtf16(u"12;T\u0000|5", 7) << false << 0 << "" << "";
        QTest::newRow("demasiado larga") << QStringLiteral("12;T|") + QString(600, u'9') << false << 0 << "" << "";
        QTest::newRow("html") << "<html><body>Error</body></html>" << false << 0 << "" << "";
    }
    void lineaEstado()
    {
        QFETCH(QString, linea);
        QFETCH(bool, valida);
        QString motivo;
        const auto l = LeerLineaEstado(linea, &motivo);
        QCOMPARE(l.has_value(), valida);
        if (!valida) {
            // Every rejected line must carry a reason, which the report uses for its "Línea N
            // ignorada" notes.
            QVERIFY(!motivo.isEmpty());
            return;
        }
        QFETCH(int, pedido);
        QFETCH(QString, codigo);
        QFETCH(QString, expediente);
        QCOMPARE(l->pedido, pedido);
        QCOMPARE(l->codigo, codigo);
        QCOMPARE(l->expediente, expediente);
    }

    void lineaResultado_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("valida");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("expediente");
        QTest::addColumn<QString>("resultado");
        // After the bar, the text before the comma is the case and the text after it is the
        // result. With no comma after the bar, case and result are both empty. A comma right after
        // the bar ("8;C|,R") also empties the result.
        QTest::newRow("completa") << "88;C|910,R" << true << "C" << "910" << "R";
        QTest::newRow("coma al final") << "88;C|910," << true << "C" << "910" << "";
        QTest::newRow("coma en el quinto") << "8;C|,R" << true << "C" << "" << "";
        QTest::newRow("coma en el sexto") << "8;C|91,R" << true << "C" << "91" << "R";
        QTest::newRow("sin coma") << "88;C|910" << true << "C" << "" << "";
        QTest::newRow("coma antes de la barra") << "1234;C,R|9" << true << "C,R" << "" << "R|9";
        QTest::newRow("sin número") << ";C|910,R" << false << "" << "" << "";
    }
    void lineaResultado()
    {
        QFETCH(QString, linea);
        QFETCH(bool, valida);
        const auto l = LeerLineaResultado(linea);
        QCOMPARE(l.has_value(), valida);
        if (!valida)
            return;
        QFETCH(QString, codigo);
        QFETCH(QString, expediente);
        QFETCH(QString, resultado);
        QCOMPARE(l->codigo, codigo);
        QCOMPARE(l->expediente, expediente);
        QCOMPARE(l->resultado, resultado);
    }

    void textoCp1252()
    {
        // By default the bytes are read as Windows-1252: 0xE1, 0x80, 0x93 and 0x94 become á, €, “
        // and ”. Passing true reads the same word as UTF-8.
        QCOMPARE(TextoDeListado(QByteArray("Tr\xe1mite \x80 \x93x\x94")), QStringLiteral("Trámite € “x”"));
        QCOMPARE(TextoDeListado(QByteArray("Tr\xc3\xa1mite"), true), QStringLiteral("Trámite"));
    }

    void sinPedidosYServicioNoDisponible_data()
    {
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        // NO_HAY_PEDIDOS anywhere in the body wins, even inside other text after a valid line. A
        // body of only blank lines gives the same message, and an "Error 404" line gives "Servicio
        // no disponible." despite the valid line after it.
        QTest::newRow("NO_HAY_PEDIDOS") << "NO_HAY_PEDIDOS"
                                        << "No existe ningún pedido en trámite de esta regional.";
        QTest::newRow("NO_HAY_PEDIDOS dentro") << "1;T|5\r\nxxNO_HAY_PEDIDOSxx"
                                               << "No existe ningún pedido en trámite de esta regional.";
        QTest::newRow("solo líneas vacías") << "\r\n  \r\n"
                                            << "No existe ningún pedido en trámite de esta regional.";
        QTest::newRow("Error 404") << "<h1>Error 404</h1>\r\n1;T|5" << "Servicio no disponible.";
    }
    void sinPedidosYServicioNoDisponible()
    {
        QFETCH(QString, cuerpo);
        QFETCH(QString, mensaje);
        oficial(1, QStringLiteral("E"));
        InformeEstadoOficial(dm(), PartirLineas(cuerpo));
        // Either message replaces the table, with only the title block around it, and request 1
        // keeps its state.
        QCOMPARE(area(), (QStringList{kTitulo, kRegla, QString(), mensaje, QString()}));
        QCOMPARE(estadoDe("ped", 1), QStringLiteral("E"));
    }

    void informeOficialActualiza()
    {
        oficial(1234, QStringLiteral("E"));
        oficial(1235, QStringLiteral("C"));     // answered: left alone
        oficial(1236, QStringLiteral("T"), 40);
        oficial(1237, QStringLiteral("E"), 41);  // code without "|": nothing changes
        oficial(1238, QStringLiteral("E"), 42);
        oficial(1239, QStringLiteral("E"), 43);
        // Remembered so the test can check that the report leaves the dataset on the same record.
        const qint64 actual = dm().ped->rowid();
        const QString cuerpo = QStringLiteral(
            "1234;T|567\r\n"
            "1235;R|1\r\n"
            "1236;R|0\r\n"
            "1237;C\r\n"
            "1238;X|9\r\n"
            "1239;C|12345678901\r\n"
            "basura sin formato\r\n"
            "0;T|1\r\n"
            "777;T|3");
        InformeEstadoOficial(dm(), PartirLineas(cuerpo));
        const QStringList esperado{
            kTitulo,
            kRegla,
            QString(),
            kCabecera,
            kGuiones,
            QStringLiteral("1234       En trámite                     U567      "),
            QStringLiteral("1235       Rechazado                      U1        "),
            QStringLiteral("1236       Rechazado                      U0        "),
            QStringLiteral("1237       No especificado                U         "),
            // A code the installation does not describe shows as it came.
            QStringLiteral("1238       X                              U9        "),
            QStringLiteral("1239       Contestado                     U12345678901"),
            QStringLiteral("777        En trámite                     U3        "),
            QStringLiteral("Línea 7 ignorada: no tiene número de pedido."),
            QStringLiteral("Línea 8 ignorada: el número de pedido no es un entero positivo válido."),
            QString(),
        };
        QCOMPARE(area(), esperado);
        QCOMPARE(estadoDe("ped", 1234), QStringLiteral("T"));
        QCOMPARE(campoDe("ped", "N_EXPE", 1234).toLongLong(), 567);
        QCOMPARE(estadoDe("ped", 1235), QStringLiteral("C"));
        QCOMPARE(estadoDe("ped", 1236), QStringLiteral("R"));
        QCOMPARE(campoDe("ped", "N_EXPE", 1236).toLongLong(), 40);  // 0 is not a case number
        QCOMPARE(estadoDe("ped", 1237), QStringLiteral("E"));
        QCOMPARE(estadoDe("ped", 1238), QStringLiteral("E"));
        QCOMPARE(estadoDe("ped", 1239), QStringLiteral("C"));
        QCOMPARE(campoDe("ped", "N_EXPE", 1239).toLongLong(), 43);  // does not fit the field
        QVERIFY(a->dialogos().mensajes.isEmpty());
        // The report leaves PostAutorizado false, although oficial set it to true.
        QCOMPARE(dm().PostAutorizado, false);
        QCOMPARE(dm().ped->rowid(), actual);  // the window's record stays
    }

    // While a request is being edited, the report only warns and writes nothing. It does not close
    // the edit, and after cancelar the stored state is still E.
    void pedidoEnEdicionNoSeToca()
    {
        oficial(5, QStringLiteral("E"));
        QVERIFY(dm().ped->editar());
        InformeEstadoOficial(dm(), {QStringLiteral("5;T|9")});
        QVERIFY(area().contains(QStringLiteral("Atención: hay un pedido en edición; los pedidos locales no se actualizan.")));
        QCOMPARE(dm().ped->estado(), Dataset::Estado::Editando);
        dm().ped->cancelar();
        QCOMPARE(estadoDe("ped", 5), QStringLiteral("E"));
    }

    void informePersonal()
    {
        personal(10, QStringLiteral("E"));
        personal(11, QStringLiteral("T"));
        personal(12, QStringLiteral("C"));
        personal(13, QStringLiteral("E"));
        // Personal rows prefix their case with W where official ones use U. Request 12 is already
        // answered and stays C even though the listing says T.
        InformeEstadoPersonal(dm(), PartirLineas(QStringLiteral("10;T|50\n11;C|51\n12;T|52\n13;TX|53\n")));
        const QStringList esperado{
            QStringLiteral("Estado de pedidos personales en KEZ Central al 12/12/2026 09:05:07"),
            kRegla,
            QString(),
            kCabecera,
            kGuiones,
            QStringLiteral("10         En trámite                     W50       "),
            QStringLiteral("11         Contestado                     W51       "),
            QStringLiteral("12         En trámite                     W52       "),
            QStringLiteral("13         TX                             W53       "),
        };
        QCOMPARE(area(), esperado);
        QCOMPARE(estadoDe("pedp", 10), QStringLiteral("T"));
        QCOMPARE(campoDe("pedp", "N_EXPE", 10).toLongLong(), 50);
        QCOMPARE(estadoDe("pedp", 11), QStringLiteral("C"));
        QCOMPARE(estadoDe("pedp", 12), QStringLiteral("C"));  // answered: left alone
        QCOMPARE(estadoDe("pedp", 13), QStringLiteral("E"));  // personal codes are whole letters
    }

    void informeResultados()
    {
        personal(88, QStringLiteral("E"));
        personal(89, QStringLiteral("C"), QStringLiteral("N"));
        personal(90, QStringLiteral("E"));
        personal(91, QStringLiteral("R"));
        // The result column is 20 wide. 88 stores result P, shown as "Con antecedentes". 89 goes
        // from C to R, but its unknown result Z shows blank and N stays stored. 90 has no comma,
        // so it shows no case, "No especificado" as result, and N_EXPE stays NULL.
        InformeResultadoPersonal(dm(), PartirLineas(QStringLiteral("88;C|910,P\r\n89;R|911,Z\r\n90;T|912\r\n91;C|913,N")));
        const QStringList esperado{
            QStringLiteral("Resultado de pedidos personales en KEZ Central al 12/12/2026 09:05:07"),
            kRegla,
            QString(),
            QStringLiteral("Pedido     Estado                         Trámite    Resultado           "),
            QStringLiteral("---------- ------------------------------ ---------- --------------------"),
            QStringLiteral("88         Contestado                     W910       Con antecedentes    "),
            QStringLiteral("89         Rechazado                      W911                           "),
            QStringLiteral("90         En trámite                     W          No especificado     "),
            QStringLiteral("91         Contestado                     W913       Sin antecedentes    "),
        };
        QCOMPARE(area(), esperado);
        QCOMPARE(estadoDe("pedp", 88), QStringLiteral("C"));
        QCOMPARE(campoDe("pedp", "C_RES", 88).toString(), QStringLiteral("P"));
        QCOMPARE(campoDe("pedp", "N_EXPE", 88).toLongLong(), 910);
        // "C" may still become "R"; an undescribed result is not stored.
        QCOMPARE(estadoDe("pedp", 89), QStringLiteral("R"));
        QCOMPARE(campoDe("pedp", "C_RES", 89).toString(), QStringLiteral("N"));
        QCOMPARE(estadoDe("pedp", 90), QStringLiteral("T"));
        QVERIFY(campoDe("pedp", "N_EXPE", 90).isNull());
        QCOMPARE(estadoDe("pedp", 91), QStringLiteral("R"));  // rejected locally: left alone
    }

    void procesaEstadoPorCorreo_data()
    {
        // The outlook row turns on usaOutlook. ProcesaEstado then looks for files named with the
        // message counter in front, in lower case, such as "3estofi.dat".
        QTest::addColumn<bool>("conOficial");
        QTest::addColumn<bool>("conPersonal");
        QTest::addColumn<bool>("outlook");
        QTest::newRow("ambos") << true << true << false;
        QTest::newRow("solo personal") << false << true << false;
        QTest::newRow("solo oficial, ruta del programa de correo") << true << false << true;
        QTest::newRow("ninguno") << false << false << false;
    }
    void procesaEstadoPorCorreo()
    {
        QFETCH(bool, conOficial);
        QFETCH(bool, conPersonal);
        QFETCH(bool, outlook);
        oficial(1234, QStringLiteral("E"));
        personal(10, QStringLiteral("E"));
        dm().GuardarConfig(QStringLiteral("usaOutlook"), outlook ? QStringLiteral("S") : QStringLiteral("N"));
        // With ContadorMensajes at 3, the prefix in the mail-program route is "3".
        dm().ContadorMensajes = 3;
        const QString prefijo = outlook ? QStringLiteral("3") : QString();
        auto escribir = [&](const QString& nombre, const QByteArray& datos) {
            QFile f(dm().DirEjecutable + prefijo + nombre);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(datos);
        };
        // The mail-program route saves attachments in lower case.
        if (conOficial)
            escribir(outlook ? QStringLiteral("estofi.dat") : QStringLiteral("EstOfi.DAT"), "1234;T|567\r\n");
        if (conPersonal)
            escribir(QStringLiteral("EstPriv.DAT"), "10;T|50\r\n");
        // This earlier line must be gone after processing, because a new run clears the area
        // first.
        AreaEstadoCentral::de(dm()).agregar(QStringLiteral("informe anterior"));
        QSignalSpy mostrar(&AreaEstadoCentral::de(dm()), &AreaEstadoCentral::mostrarPedido);

        // Returns true only when at least one status file was found. With none, the area is still
        // cleared and nothing is updated.
        QCOMPARE(ProcesaEstado(dm()), conOficial || conPersonal);

        const QStringList lineas = area();
        QVERIFY(!lineas.contains(QStringLiteral("informe anterior")));
        QCOMPARE(lineas.contains(kTitulo), conOficial);
        QCOMPARE(lineas.contains(QStringLiteral("Estado de pedidos personales en KEZ Central al 12/12/2026 09:05:07")),
                 conPersonal);
        QCOMPARE(estadoDe("ped", 1234), conOficial ? QStringLiteral("T") : QStringLiteral("E"));
        QCOMPARE(estadoDe("pedp", 10), conPersonal ? QStringLiteral("T") : QStringLiteral("E"));
        // Processing at least one file emits mostrarPedido at least once.
        QVERIFY(mostrar.count() >= (conOficial || conPersonal ? 1 : 0));
        // Each status file is deleted once read, whichever route and spelling was used.
        QVERIFY(!QFile::exists(dm().DirEjecutable + prefijo + QStringLiteral("EstOfi.DAT")));
        QVERIFY(!QFile::exists(dm().DirEjecutable + prefijo + QStringLiteral("estofi.dat")));
        QVERIFY(!QFile::exists(dm().DirEjecutable + prefijo + QStringLiteral("EstPriv.DAT")));
    }

    void archivoEnormeNoSeProcesa()
    {
        oficial(1, QStringLiteral("E"));
        QFile f(dm().DirEjecutable + QStringLiteral("EstOfi.DAT"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A 50 MiB file is refused before it is read. ProcesaEstado still returns true, the area
        // holds only the size message, the file is deleted, and the request keeps E.
        QVERIFY(f.resize(50 * 1024 * 1024));
        f.close();
        QVERIFY(ProcesaEstado(dm()));
        QCOMPARE(area().size(), 1);
        QVERIFY(area().first().startsWith(QStringLiteral("El archivo EstOfi.DAT es demasiado grande")));
        QVERIFY(!f.exists());
        QCOMPARE(estadoDe("ped", 1), QStringLiteral("E"));
    }

    // Skipped listing lines are named on screen but kept out of EstCent.log.
    void lineasIgnoradasNoSeGuardan()
    {
        InformeEstadoOficial(dm(), PartirLineas(QStringLiteral("1234;T|567\r\nbasura sin formato\r\n")));
        AreaEstadoCentral& area = AreaEstadoCentral::de(dm());
        const QString nota = QStringLiteral("Línea 2 ignorada: no tiene número de pedido.");
        QVERIFY(area.lineas().contains(nota));
        const QString ruta = a->ruta(QString::fromLatin1(AreaEstadoCentral::kArchivo));
        QVERIFY(area.guardar(ruta));
        // After saving and reloading, the lines match the screen except for the note.
        QStringList esperado = area.lineas();
        esperado.removeAll(nota);
        area.limpiar();
        QVERIFY(area.cargar(ruta));
        QCOMPARE(area.lineas(), esperado);
    }

    void areaSobreviveReinicio()
    {
        AreaEstadoCentral& area = AreaEstadoCentral::de(dm());
        area.agregar(QStringLiteral("Trámite 1"));
        // An empty line must survive a save and reload as an empty entry between the others.
        area.agregar(QString());
        area.agregar(QStringLiteral("fin"));
        const QString ruta = a->ruta(QString::fromLatin1(AreaEstadoCentral::kArchivo));
        QVERIFY(area.guardar(ruta));
        area.limpiar();
        QVERIFY(area.cargar(ruta));
        QCOMPARE(area.lineas(), (QStringList{"Trámite 1", "", "fin"}));
    }
};

QTEST_GUILESS_MAIN(TestEstadoCentral)
#include "test_estado_central.moc"
