#include "common/carpeta.h"
#include "common/reloj.h"
#include "services/servicios_kez.h"
#include "store/ui/combo_busqueda.h"
#include "store/ui/edicion_datos.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/doble_central.h"
#include "windows/personal/tfpedp.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using kez::prueba::DobleCentral;
using B = NavegadorDatos::Boton;

namespace {

const QDate kHoy(2026, 12, 12);
QString C(const char* s) { return QString::fromUtf8(s); }

void escribir(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(datos);
}

}  // namespace

class TestTFPedP : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    std::unique_ptr<DobleCentral> doble;
    RelojFijo reloj_{QDateTime(kHoy, QTime(10, 30, 5))};
    // What the window's hooks were asked.
    QStringList llamadas;
    std::optional<OperadorVerificado> operador;
    std::optional<int> respuestaCodigo;

    Tdm& dm() { return a->dm(); }
    Dataset* p() { return dm().pedp; }
    QStringList mensajes() { return a->dialogos().textos(); }

    VentanasPedidoPersonal ganchos()
    {
        VentanasPedidoPersonal v;
        v.Fbped = [this] { llamadas << C("Fbped"); };
        v.FVerImg = [this](const QString& archivo) {
            QFile f(archivo);
            llamadas << QStringLiteral("FVerImg ") + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        };
        v.DigitalizarFicha = [this] { llamadas << C("DigitalizarFicha"); };
        v.Documentacion = [this] { llamadas << C("Documentacion"); };
        v.LiveScan = [this] {
            llamadas << QStringLiteral("LiveScan %1").arg(p()->texto(C("C_PED")));
            // As the capture leaves it: the record in edit, its working copy.
            if (!p()->enEdicion() && !p()->editar())
                return false;
            escribir(a->ruta(C("edit.zip")), "PK dedos");
            p()->setValor(C("c_clasder"), C("AAAAA"));
            return true;
        };
        v.FBioVerif = [this](const QString& titulo) {
            llamadas << QStringLiteral("FBioVerif ") + titulo;
            if (duranteLaEspera)
                duranteLaEspera();
            return operador;
        };
        v.EnviarPedidoP = [this] { llamadas << QStringLiteral("EnviarPedidoP %1").arg(p()->texto(C("C_PED"))); };
        v.EnviarCorreccionP = [this] { llamadas << C("EnviarCorreccionP"); };
        v.rpCompr = [this] { llamadas << QStringLiteral("rpCompr ") + p()->texto(C("C_SEGUR")); };
        v.ConsultaKorvat = [this](qlonglong ped, qlonglong exp, int reg, const QString& prefijo) {
            llamadas << QStringLiteral("Korvat %1 %2 %3 %4").arg(ped).arg(exp).arg(reg).arg(prefijo);
        };
        v.ObtenerMotivoRechazoPrivado = [this](qlonglong ped, int reg) -> std::optional<QString> {
            llamadas << QStringLiteral("Motivo %1 %2").arg(ped).arg(reg);
            return QStringLiteral("Falta el pago");
        };
        v.ActualizarCodSegur = [this](qlonglong ped, int reg, const QString& actual, const QString& nuevo) {
            llamadas << QStringLiteral("ActualizarCodSegur %1 %2 %3").arg(ped).arg(reg).arg(actual);
            nuevoCodigo = nuevo;
            if (duranteLaEspera)
                duranteLaEspera();
            return respuestaCodigo;
        };
        return v;
    }
    QString nuevoCodigo;
    // What happens while the central unit is awaited (a reception applying
    // an answer).
    std::function<void()> duranteLaEspera;
    // A reception's answer applied to request `rowid`: the dataset moves
    // there and, when `estado` is given, the request changes.
    void recepcionEn(qint64 rowid, const QString& estado = {})
    {
        if (p()->enEdicion())
            p()->cancelar();
        QVERIFY(p()->irARegistro(rowid));
        if (estado.isEmpty())
            return;
        QVERIFY(p()->editar());
        p()->setValor(C("C_EST"), estado);
        dm().PostAutorizado = true;
        QVERIFY(p()->post());
        dm().PostAutorizado = false;
    }

    // A stored personal request (number 1, office 12) in `estado`.
    void guardado(const QString& estado = C("I"))
    {
        QVERIFY(p()->insertar());
        const std::pair<const char*, QVariant> valores[] = {
            {"C_TDOC", "1"},  {"C_SEXO", "M"}, {"C_NAC", 1},     {"X_APE1", "GOMEZ"}, {"X_NOM1", "JUAN"},
            {"N_DOC", 20123456}, {"F_NAC", QDate(1980, 5, 1)}, {"C_TRAM", "1"}, {"F_PAGO", kHoy.addDays(-3)},
        };
        for (const auto& [campo, valor] : valores)
            p()->setValor(C(campo), valor);
        dm().PostAutorizado = true;
        QVERIFY(p()->post());
        if (estado != QLatin1String("I")) {
            QVERIFY(p()->editar());
            p()->setValor(C("C_EST"), estado);
            dm().PostAutorizado = true;
            QVERIFY(p()->post());
        }
        a->dialogos().mensajes.clear();
    }

private Q_SLOTS:
    void init()
    {
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        doble = std::make_unique<DobleCentral>();
        QVERIFY(doble->escuchar());
        QVERIFY(dm().GuardarConfig(QLatin1String(kClaveRaizServicios), doble->base()));
        dm().ChequearBoleta = false;
        llamadas.clear();
        operador.reset();
        respuestaCodigo.reset();
        duranteLaEspera = nullptr;
    }
    void cleanup()
    {
        doble.reset();
        a.reset();
        Reloj::instalar(nullptr);
    }

    void antesDeCadaBoton_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("correoLibre");
        QTest::addColumn<int>("boton");
        QTest::addColumn<int>("respuesta");  // to the question, when one is asked
        QTest::addColumn<bool>("sigue");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("estadoDespues");  // "D": left in edit as a correction
        const QString recibiendo =
            QStringLiteral("Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes.");
        const QString pregunta = QStringLiteral("¿Desea modificar los datos?");
        const int si = int(Dialogos::Respuesta::Si), no = int(Dialogos::Respuesta::No);
        QTest::newRow("modificar I") << "I" << true << int(B::Editar) << si << true << "" << "I";
        QTest::newRow("modificar R") << "R" << true << int(B::Editar) << si << true << "" << "R";
        for (const char* e : {"T", "C", "D"}) {
            QTest::addRow("modificar %s, sí", e) << e << true << int(B::Editar) << si << false << pregunta << "D";
            QTest::addRow("modificar %s, no", e) << e << true << int(B::Editar) << no << false << pregunta << e;
        }
        QTest::newRow("modificar E") << "E" << true << int(B::Editar) << si << false
                                     << "El pedido debe estar en Trámite, Contestado ó Rechazado" << "E";
        QTest::newRow("agregar recibiendo") << "I" << false << int(B::Insertar) << si << false << recibiendo << "I";
        QTest::newRow("aceptar recibiendo") << "I" << false << int(B::Aceptar) << si << false << recibiendo << "I";
        QTest::newRow("modificar recibiendo") << "I" << false << int(B::Editar) << si << true << "" << "I";
    }
    void antesDeCadaBoton()
    {
        QFETCH(QString, estado);
        QFETCH(bool, correoLibre);
        QFETCH(int, boton);
        QFETCH(int, respuesta);
        QFETCH(bool, sigue);
        QFETCH(QString, mensaje);
        QFETCH(QString, estadoDespues);
        guardado(estado);
        TFPedP w(dm(), ganchos());
        dm().CorreoLibre = correoLibre;
        a->dialogos().respuestas.push_back(Dialogos::Respuesta(respuesta));
        QCOMPARE(w.nvPedBeforeAction(B(boton)), sigue);
        QCOMPARE(mensajes(), mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
        QCOMPARE(dm().PostAutorizado, sigue && B(boton) == B::Aceptar);
        QCOMPARE(p()->texto(C("C_EST")), estadoDespues);
        // Accepted as a correction, the record is left in edit.
        QCOMPARE(p()->enEdicion(), QStringList({C("T"), C("C"), C("D")}).contains(estado)
                                       && respuesta == int(Dialogos::Respuesta::Si));
        if (p()->enEdicion())
            p()->cancelar();
    }

    // A change accepted as a correction is stored with the navigator and
    // loses its answer date.
    void correccionPorElNavegador()
    {
        guardado(C("C"));
        QVERIFY(p()->editar());
        p()->setValor(C("F_CON"), kHoy);
        dm().PostAutorizado = true;
        QVERIFY(p()->post());
        TFPedP w(dm(), ganchos());
        w.nvPed->pulsar(B::Editar);
        QVERIFY(p()->enEdicion());
        w.nvPed->pulsar(B::Aceptar);
        QVERIFY(!p()->enEdicion());
        QCOMPARE(p()->texto(C("C_EST")), C("D"));
        QVERIFY(p()->esNulo(C("F_CON")));
        w.btEnvClick();
        QCOMPARE(llamadas, QStringList{C("EnviarCorreccionP")});
    }

    void visibilidadPorConfiguracion_data()
    {
        QTest::addColumn<QString>("sucursal");
        QTest::addColumn<QString>("domicilio");
        QTest::newRow("ninguna") << "N" << "N";
        QTest::newRow("sucursal") << "S" << "N";
        QTest::newRow("domiciliaria") << "N" << "S";
    }
    void visibilidadPorConfiguracion()
    {
        QFETCH(QString, sucursal);
        QFETCH(QString, domicilio);
        QVERIFY(dm().GuardarConfig(C("m_es_suc"), sucursal));
        QVERIFY(dm().GuardarConfig(C("m_domic"), domicilio));
        TFPedP w(dm(), ganchos());
        w.show();
        QCOMPARE(w.btEstKorvat->isVisible(), sucursal == QLatin1String("S"));
        QCOMPARE(w.findChild<QWidget*>(C("m_exc_art51"))->isVisible(), sucursal == QLatin1String("S"));
        QCOMPARE(w.lbPagoDomic->isVisible(), domicilio == QLatin1String("S"));
        QCOMPARE(w.dbPagoDomic->isVisible(), domicilio == QLatin1String("S"));
        QVERIFY(w.width() <= 1280 && w.height() <= 800);
        w.close();
    }

    // The web retrieval shows the window on the request it is inserting.
    void mostrarNoCancelaElIngreso()
    {
        QVERIFY(p()->insertar());
        p()->setValor(C("X_APE1"), C("PEREZ"));
        TFPedP w(dm(), ganchos());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(p()->estado(), Dataset::Estado::Insertando);
        QCOMPARE(w.x_ape1->text(), C("PEREZ"));
        // Stored from the window, the slip's type is checked.
        p()->setValor(C("C_TRAM"), C("2"));
        p()->setValor(C("C_PAGO"), C("01000000001"));
        w.nvPed->pulsar(B::Aceptar);
        QCOMPARE(mensajes().last(),
                 QStringLiteral("ERROR: El tipo de trámite no corresponde con el tipo indicado en la Boleta"));
        QCOMPARE(p()->estado(), Dataset::Estado::Insertando);
        p()->cancelar();
        w.close();
    }

    void talon_data()
    {
        QTest::addColumn<QString>("talon");
        QTest::addColumn<bool>("chequear");
        QTest::addColumn<QByteArray>("respuesta");  // GetFechaByBoleta; empty: a fault
        QTest::addColumn<QString>("tramite");       // empty: not decoded
        QTest::addColumn<QVariant>("prioridad");
        QTest::addColumn<QVariant>("banco");
        QTest::addColumn<QDate>("pago");
        QTest::addColumn<QString>("mensaje");
        const QDate antes = kHoy.addDays(-3);
        QTest::newRow("urgente con fecha") << "02123456789" << true << QByteArray("05/12/2026 10:00:00") << "2"
                                           << QVariant(2) << QVariant(2) << QDate(2026, 12, 5) << "";
        QTest::newRow("fecha ISO") << "01123456789" << true << QByteArray("2026-12-04T00:00:00") << "1"
                                   << QVariant(1) << QVariant(2) << QDate(2026, 12, 4) << "";
        QTest::newRow("sin chequeo no pregunta") << "02123456789" << false << QByteArray("05/12/2026") << "2"
                                                 << QVariant(2) << QVariant(2) << antes << "";
        QTest::newRow("falla del servicio") << "02123456789" << true << QByteArray() << "2" << QVariant(2)
                                            << QVariant(2) << antes << "ERROR al intentar obtener la fecha del pago.";
        QTest::newRow("fecha que no es fecha") << "02123456789" << true << QByteArray("32/13/2026") << "2"
                                               << QVariant(2) << QVariant(2) << antes
                                               << "ERROR al intentar obtener la fecha del pago.";
        QTest::newRow("exento") << "06123456789" << true << QByteArray("05/12/2026") << "6" << QVariant(3)
                                << QVariant() << QDate() << "";
        QTest::newRow("tipo desconocido") << "09123456789" << true << QByteArray() << "1" << QVariant(1)
                                          << QVariant() << antes << "Error: No se pudo encontrar el tipo de tramite";
        QTest::newRow("diez caracteres") << "0212345678" << true << QByteArray() << "1" << QVariant(1) << QVariant()
                                         << antes << "";
        QTest::newRow("doce caracteres") << "021234567890" << true << QByteArray() << "1" << QVariant(1)
                                         << QVariant() << antes << "";
    }
    void talon()
    {
        QFETCH(QString, talon);
        QFETCH(bool, chequear);
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, tramite);
        QFETCH(QVariant, prioridad);
        QFETCH(QVariant, banco);
        QFETCH(QDate, pago);
        QFETCH(QString, mensaje);
        dm().ChequearBoleta = chequear;
        if (respuesta.isEmpty())
            doble->soap(C("GetFechaByBoleta"), DobleCentral::faultSoap(C("soap:Server"), C("caído")), 500);
        else
            doble->soap(C("GetFechaByBoleta"),
                        DobleCentral::respuestaSoap(doble->base(), C("GetFechaByBoleta"),
                                                    {{C("GetFechaByBoletaResult"), QString::fromLatin1(respuesta)}}));
        guardado();
        TFPedP w(dm(), ganchos());
        w.show();
        QVERIFY(p()->editar());
        w.dbTalon->setFocus();
        QTest::keyClicks(w.dbTalon, talon);
        QTest::keyClick(w.dbTalon, Qt::Key_Return);
        QCOMPARE(p()->texto(C("C_PAGO")), talon);
        QCOMPARE(p()->texto(C("C_TRAM")), tramite);
        QCOMPARE(p()->valor(C("C_PRIOR")), prioridad.isNull() ? QVariant() : QVariant(prioridad.toInt()));
        QCOMPARE(p()->valor(C("C_BANCO")).isNull(), banco.isNull());
        if (!banco.isNull())
            QCOMPARE(p()->valor(C("C_BANCO")).toInt(), banco.toInt());
        QCOMPARE(p()->valor(C("F_PAGO")).toDate(), pago);
        QCOMPARE(mensajes(), mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
        const bool decodificado = talon.size() == 11 && !mensaje.startsWith(QStringLiteral("Error:"));
        QCOMPARE(w.dblcbTram->isEnabled(), !decodificado);
        if (mensaje.startsWith(QStringLiteral("Error:")))
            QCOMPARE(w.focusWidget(), w.dbTalon);
        // Leaving the box after Enter does not ask the service again.
        const int pedidos = doble->recibidos.size();
        w.x_obs->setFocus();
        QCOMPARE(doble->recibidos.size(), pedidos);
        p()->cancelar();
        w.close();
    }

    // The displays bound to looked-up fields follow the record at once: the
    // priority the stub gives, and the state a correction gives, before
    // anything is stored.
    void pantallasSiguenAlRegistro()
    {
        dm().ChequearBoleta = false;
        guardado();
        TFPedP w(dm(), ganchos());
        w.show();
        QVERIFY(p()->editar());
        w.dbTalon->setFocus();
        QTest::keyClicks(w.dbTalon, C("02123456789"));
        QTest::keyClick(w.dbTalon, Qt::Key_Return);
        QCOMPARE(p()->valor(C("C_PRIOR")), QVariant(2));
        QVERIFY(!p()->texto(C("X_PRIOR")).isEmpty());
        QCOMPARE(w.DBText1->text(), p()->texto(C("X_PRIOR")));
        p()->cancelar();
        w.close();

        QVERIFY(p()->editar());
        p()->setValor(C("C_EST"), C("T"));
        dm().PostAutorizado = true;
        QVERIFY(p()->post());
        w.show();
        const QString enTramite = w.x_est->text();
        a->dialogos().respuestas.push_back(Dialogos::Respuesta::Si);
        w.nvPed->pulsar(B::Editar);
        QCOMPARE(p()->texto(C("C_EST")), C("D"));
        QVERIFY(p()->texto(C("x_est")) != enTramite);
        QCOMPARE(w.x_est->text(), p()->texto(C("x_est")));
        p()->cancelar();
        QCOMPARE(w.x_est->text(), enTramite);
        w.close();
    }

    // Tab reads the window column by column: the request, the address under
    // it, then the applicant beside them with the receipt and code buttons,
    // then the bottom row.
    void ordenDeTabulacion()
    {
        TFPedP w(dm(), ganchos());
        w.show();
        QList<QWidget*> cadena;
        QWidget* x = w.dbTalon;
        for (int i = 0; i < 200 && !cadena.contains(x); ++i) {
            if (x->focusPolicy() & Qt::TabFocus)
                cadena << x;
            x = x->nextInFocusChain();
        }
        const QList<QWidget*> esperado = {w.dbTalon, w.f_pago, w.dblcbTram, w.x_obs, w.DBEdit1, w.DBEdit2,
                                          w.DBLookupComboBox2, w.DBEdit6, w.x_ape1, w.x_nom1, w.c_sexo,
                                          w.btImpComp, w.btRegen, w.btDig, w.btSalir};
        QList<QWidget*> vistos;
        for (QWidget* y : cadena)
            if (esperado.contains(y))
                vistos << y;
        QCOMPARE(vistos, esperado);
        QVERIFY(!cadena.contains(static_cast<QWidget*>(w.SpeedButton3)));
    }

    // The stub of a stored request is not decoded by merely passing over it.
    void talonDeUnPedidoQueNoSeEdita()
    {
        guardado(C("E"));
        QVERIFY(p()->editar());
        p()->setValor(C("C_PAGO"), C("02123456789"));
        dm().PostAutorizado = true;
        QVERIFY(p()->post());
        TFPedP w(dm(), ganchos());
        w.show();
        w.dbTalon->setFocus();
        w.dbTalonKeyUp(Qt::Key_Return);
        w.x_obs->setFocus();
        QVERIFY(!p()->enEdicion());
        QCOMPARE(p()->texto(C("C_TRAM")), C("1"));
        w.close();
    }

    void guardarPrimero()
    {
        guardado();
        TFPedP w(dm(), ganchos());
        QVERIFY(p()->editar());
        p()->setValor(C("X_OBS"), C("CAMBIO"));
        w.DigitalizarFicha1Click();
        w.btDocClick();
        w.LiveScan1Click();
        QCOMPARE(llamadas, QStringList());
        QCOMPARE(mensajes().size(), 3);
        QVERIFY(mensajes().first().startsWith(QStringLiteral("Se han modificado los datos de este registro.")));
        p()->cancelar();
        w.DigitalizarFicha1Click();
        w.btDocClick();
        QCOMPARE(llamadas, (QStringList{C("DigitalizarFicha"), C("Documentacion")}));
        QVERIFY(dm().timerRecepcion.isActive());
    }

    void capturaEnVivo_data()
    {
        QTest::addColumn<bool>("reconocido");
        QTest::newRow("operador reconocido") << true;
        QTest::newRow("confirmación cancelada") << false;
    }
    void capturaEnVivo()
    {
        QFETCH(bool, reconocido);
        if (reconocido)
            operador = OperadorVerificado{4711, C("marta")};
        guardado();
        // The capture is offered in biometric mode only.
        dm().ModoBiometrico = true;
        TFPedP w(dm(), ganchos());
        dm().timerRecepcion.stop();
        w.LiveScan1Click();
        QCOMPARE(llamadas, (QStringList{C("LiveScan 1"), C("FBioVerif Confirmación biometrica")}));
        QVERIFY(!p()->enEdicion());
        QVERIFY(QFile::exists(a->ruta(C("zp1.12"))));
        QVERIFY(!QFile::exists(a->ruta(C("edit.zip"))));
        QCOMPARE(p()->texto(C("c_clasder")), C("AAAAA"));
        QCOMPARE(p()->texto(C("F_CAPTURA")), C("12/12/2026 10:30:05"));
        QCOMPARE(p()->valor(C("VERIF_ID")).isNull(), !reconocido);
        if (reconocido) {
            QCOMPARE(p()->valor(C("VERIF_ID")).toLongLong(), 4711);
            QCOMPARE(p()->texto(C("C_LOGIN")), C("marta"));
        }
        QCOMPARE(mensajes(),
                 QStringList{QStringLiteral("Las impresiones dactilares de la solicitud 1\rhan sido grabadas exitosamente!")});
        // The timer is left as it was.
        QVERIFY(!dm().timerRecepcion.isActive());
    }

    void envioBiometrico_data()
    {
        QTest::addColumn<bool>("reconocido");
        QTest::newRow("reconocido") << true;
        QTest::newRow("cancelado") << false;
    }
    void envioBiometrico()
    {
        QFETCH(bool, reconocido);
        if (reconocido)
            operador = OperadorVerificado{99, C("pedro")};
        guardado();
        dm().ModoBiometrico = true;
        TFPedP w(dm(), ganchos());
        w.btEnvClick();
        if (!reconocido) {
            QCOMPARE(llamadas, QStringList{C("FBioVerif Confirmación biometrica")});
            QCOMPARE(mensajes(),
                     QStringList{C("Lo sentimos, no se puede enviar el pedido sin la confirmación biometrica")});
            return;
        }
        QCOMPARE(llamadas, (QStringList{C("FBioVerif Confirmación biometrica"), C("EnviarPedidoP 1")}));
        QCOMPARE(p()->valor(C("VERIF_ID")).toLongLong(), 99);
        QCOMPARE(p()->texto(C("C_LOGIN")), C("pedro"));
        // Once confirmed, not asked again.
        llamadas.clear();
        w.btEnvClick();
        QCOMPARE(llamadas, QStringList{C("EnviarPedidoP 1")});
    }

    void envioQueNoPasaLaValidacion()
    {
        guardado();
        QVERIFY(p()->editar());
        p()->setNulo(C("N_DOC"));
        dm().PostAutorizado = true;
        QVERIFY(p()->post());
        a->dialogos().mensajes.clear();
        TFPedP w(dm(), ganchos());
        w.btEnvClick();
        QCOMPARE(llamadas, QStringList());
        QCOMPARE(mensajes(), QStringList{QStringLiteral("Debe completar el campo \"Número de Documento\"")});
    }

    void contestacion_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("res");
        QTest::addColumn<QString>("rechazo");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<bool>("imagen");
        QTest::addColumn<QStringList>("esperado");  // messages, then the hooks' calls after "|"
        const QString web = QStringLiteral("Verifique si el certificado está disponible en la web");
        QTest::newRow("sin contestar") << "T" << "P" << "" << "" << true
                                       << QStringList{C("El pedido no ha sido contestado o rechazado"), C("|")};
        QTest::newRow("web aun con imagen") << "C" << "N" << "" << "" << true << QStringList{web, C("|")};
        QTest::newRow("res vacío") << "C" << "" << "" << "" << false << QStringList{web, C("|")};
        QTest::newRow("con imagen") << "C" << "P" << "" << "" << true << QStringList{C("|"), C("FVerImg imagen")};
        QTest::newRow("sin imagen ni carta") << "C" << "P" << "" << "" << false
                                             << QStringList{C("No existe el archivo con la imagen de la contestación\r"
                                                              "ni tampoco el número de carta certificada"),
                                                            C("|")};
        QTest::newRow("carta") << "C" << "P" << "" << "RR123" << false
                               << QStringList{C("Pedido contestado por correo postal, certificada número: RR123"), C("|")};
        QTest::newRow("rechazo guardado") << "R" << "" << " Foto ilegible " << "" << true
                                          << QStringList{C("Foto ilegible"), C("|"), C("FVerImg imagen")};
        QTest::newRow("rechazo consultado") << "R" << "" << "" << "" << false
                                            << QStringList{C("Falta el pago"), C("|"), C("Motivo 1 12")};
    }
    void contestacion()
    {
        QFETCH(QString, estado);
        QFETCH(QString, res);
        QFETCH(QString, rechazo);
        QFETCH(QString, cert);
        QFETCH(bool, imagen);
        QFETCH(QStringList, esperado);
        guardado();
        QSqlQuery q(dm().db());
        q.prepare(QStringLiteral("UPDATE pedp SET C_EST = ?, C_RES = ?, X_RECHAZO = ?, N_CERT = ? WHERE C_PED = 1"));
        for (const QString& v : {estado, res, rechazo, cert})
            q.addBindValue(v.isEmpty() ? QVariant() : QVariant(v));
        QVERIFY(q.exec());
        p()->refrescar();
        if (imagen)
            escribir(a->ruta(C("cp1.12")), "imagen");
        TFPedP w(dm(), ganchos());
        w.btContesClick();
        QCOMPARE(mensajes() + QStringList{C("|")} + llamadas, esperado);
        QCOMPARE(a->dialogos().nivelReloj, 0);
        // No temporary copy outlives the viewer but the last.
        QVERIFY(!QFile::exists(a->ruta(C("0.tif"))));
    }

    void comprobanteYKorvat()
    {
        TFPedP w(dm(), ganchos());
        w.btImpCompClick();
        QCOMPARE(mensajes(), QStringList{QStringLiteral("Debe grabar los datos para obtener el número de pedido\r"
                                                        "antes de imprimir el comprobante")});
        guardado();
        w.btImpCompClick();
        w.btEstKorvatClick();
        QCOMPARE(mensajes(), QStringList{C("Sin número de expte. no se puede consultar el estado")});
        QVERIFY(p()->editar());
        p()->setValor(C("N_EXPE"), 555);
        dm().PostAutorizado = true;
        QVERIFY(p()->post());
        w.btEstKorvatClick();
        w.btBusClick();
        QCOMPARE(llamadas, (QStringList{QStringLiteral("rpCompr ") + p()->texto(C("C_SEGUR")),
                                        C("Korvat 1 555 12 W"), C("Fbped")}));
    }

    void regenerar_data()
    {
        QTest::addColumn<int>("preguntaRespuesta");
        QTest::addColumn<QVariant>("central");  // null: not reachable
        QTest::addColumn<bool>("cambia");
        QTest::addColumn<QString>("mensaje");
        const int si = int(Dialogos::Respuesta::Si), no = int(Dialogos::Respuesta::No);
        QTest::newRow("aceptado") << si << QVariant(1) << true << "";
        QTest::newRow("rechazado") << si << QVariant(0) << false
                                   << "Lo siento, no se ha podido cambiar el código de seguridad en KEZ Central";
        QTest::newRow("sin conexión") << si << QVariant() << false
                                      << "Imposible conectarse con KEZ Central para actualizar el código de "
                                         "seguridad\rverifique por favor que se encuentre conectado a Internet y/o "
                                         "tener\rtener conectividad con el servidor Web de Tolvar\r\rEl código "
                                         "enviado al pedido 1 fue %NUEVO%: puede que KEZ Central ya lo tenga. Al "
                                         "volver a regenerar se enviará el mismo código.";
        QTest::newRow("no") << no << QVariant(1) << false << "";
    }
    void regenerar()
    {
        QFETCH(int, preguntaRespuesta);
        QFETCH(QVariant, central);
        QFETCH(bool, cambia);
        QFETCH(QString, mensaje);
        if (!central.isNull())
            respuestaCodigo = central.toInt();
        guardado();
        const QString antes = p()->texto(C("C_SEGUR"));
        TFPedP w(dm(), ganchos());
        a->dialogos().respuestas.push_back(Dialogos::Respuesta(preguntaRespuesta));
        w.btRegenClick();
        QStringList esperado = {QStringLiteral("¿Está seguro que desea regenerar el código de seguridad?")};
        if (!mensaje.isEmpty())
            esperado << QString(mensaje).replace(QStringLiteral("%NUEVO%"), nuevoCodigo);
        QCOMPARE(mensajes(), esperado);
        QVERIFY(a->dialogos().mensajes.first().noPorDefecto);  // Enter keeps the code
        QCOMPARE(p()->texto(C("C_SEGUR")) != antes, cambia);
        if (preguntaRespuesta == int(Dialogos::Respuesta::No)) {
            QCOMPARE(llamadas, QStringList());
            return;
        }
        QCOMPARE(llamadas.first(), QStringLiteral("ActualizarCodSegur 1 12 ") + antes);
        QCOMPARE(llamadas.size(), cambia ? 2 : 1);
        if (cambia) {
            QCOMPARE(p()->texto(C("C_SEGUR")), nuevoCodigo);
            QCOMPARE(llamadas.last(), QStringLiteral("rpCompr ") + nuevoCodigo);
        }
        QVERIFY(!dm().PostAutorizado);
    }

    // A new code whose answer never came is kept and sent again, the same,
    // until KEZ Central's answer settles it.
    void regenerarSinRespuestaReenviaElMismoCodigo()
    {
        guardado();
        const QString antes = p()->texto(C("C_SEGUR"));
        TFPedP w(dm(), ganchos());
        w.btRegenClick();
        const QString enviado = nuevoCodigo;
        QVERIFY(!enviado.isEmpty());
        QVERIFY2(mensajes().last().contains(enviado), qPrintable(mensajes().last()));
        QCOMPARE(p()->texto(C("C_SEGUR")), antes);
        respuestaCodigo = 1;
        w.btRegenClick();
        QCOMPARE(nuevoCodigo, enviado);
        QCOMPARE(p()->texto(C("C_SEGUR")), enviado);
        // Settled: the next regeneration makes a new one.
        respuestaCodigo = 0;
        w.btRegenClick();
        QVERIFY(nuevoCodigo != enviado);
        QCOMPARE(dm().LeerConfig(C("c_segur_pend")), QString());
    }

    // A reception forced inside each wait: the command acts on the request it
    // started on, by its number, and not at all when that request changed.
    void comandoConservaSuPedido_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<bool>("cambia");
        for (const char* c : {"Regenerar", "Enviar", "Captura"}) {
            QTest::addRow("%s, se mueve a otro pedido", c) << C(c) << false;
            QTest::addRow("%s, el pedido cambia", c) << C(c) << true;
        }
    }
    void comandoConservaSuPedido()
    {
        QFETCH(QString, comando);
        QFETCH(bool, cambia);
        guardado();
        const qint64 otro = p()->rowid();
        guardado();
        const qint64 propio = p()->rowid();
        const QString numero = p()->texto(C("C_PED"));
        auto valor = [&](qint64 fila, const char* campo) {
            QSqlQuery q(dm().db());
            q.prepare(QStringLiteral("SELECT %1 FROM pedp WHERE rowid = ?").arg(C(campo)));
            q.addBindValue(fila);
            return q.exec() && q.next() ? q.value(0) : QVariant();
        };
        const QString otroNumero = valor(otro, "C_PED").toString();
        QVERIFY(numero != otroNumero);
        const QString codigoPropio = valor(propio, "C_SEGUR").toString();
        const QString codigoOtro = valor(otro, "C_SEGUR").toString();
        duranteLaEspera = [&] {
            if (cambia)
                recepcionEn(propio, C("T"));
            recepcionEn(otro);
        };
        operador = OperadorVerificado{77, C("ana")};
        respuestaCodigo = 1;
        dm().ModoBiometrico = true;
        TFPedP w(dm(), ganchos());
        dm().timerRecepcion.stop();
        if (comando == u"Regenerar")
            w.btRegenClick();
        else if (comando == u"Enviar")
            w.btEnvClick();
        else
            w.LiveScan1Click();
        // The other request is untouched.
        QCOMPARE(valor(otro, "C_SEGUR").toString(), codigoOtro);
        QVERIFY(valor(otro, "VERIF_ID").isNull());
        QVERIFY(!llamadas.contains(QStringLiteral("EnviarPedidoP ") + otroNumero));
        const QString cambio = QStringLiteral("El pedido %1 cambió mientras se esperaba").arg(numero);
        // Moving away from a capture still being edited takes the edit away.
        if (cambia || comando == u"Captura") {
            QVERIFY2(mensajes().last().startsWith(cambio), qPrintable(mensajes().join(u'\n')));
            QCOMPARE(valor(propio, "C_SEGUR").toString(), codigoPropio);
            QVERIFY(valor(propio, "VERIF_ID").isNull());
            QVERIFY(llamadas.filter(C("EnviarPedidoP")).isEmpty());
            if (comando == u"Regenerar") {
                QCOMPARE(valor(propio, "C_EST").toString(), C("T"));
                // KEZ Central took it: the operator is told the code, and a
                // retry sends it again.
                QVERIFY(mensajes().last().contains(nuevoCodigo));
                QVERIFY(dm().LeerConfig(C("c_segur_pend")).endsWith(nuevoCodigo));
            }
            return;
        }
        QCOMPARE(p()->rowid(), propio);
        if (comando == u"Regenerar") {
            QCOMPARE(valor(propio, "C_SEGUR").toString(), nuevoCodigo);
        } else if (comando == u"Enviar") {
            QCOMPARE(llamadas.last(), QStringLiteral("EnviarPedidoP ") + numero);
            QCOMPARE(valor(propio, "VERIF_ID").toLongLong(), 77);
        } else {
            QCOMPARE(valor(propio, "VERIF_ID").toLongLong(), 77);
        }
    }

    void comandosSinVentanaDeshabilitados()
    {
        TFPedP w(dm());
        for (QPushButton* b : {w.btDig, w.btDoc, w.btEnv, w.btImpComp, w.btRegen, w.btEstKorvat, w.btBus})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!w.LiveScan1->isEnabled());
        VentanasPedidoPersonal v = ganchos();
        v.LiveScan = {};
        w.setVentanas(v);
        QVERIFY(w.btDig->isEnabled());
        QVERIFY(!w.LiveScan1->isEnabled());
        QVERIFY(w.DigitalizarFicha1->isEnabled());
    }
};

QTEST_MAIN(TestTFPedP)
#include "test_tfpedp.moc"
