/*
 * Qt Test cases for the official request window TFped over a fresh temporary store created per
 * case. pedidoGuardado stores a complete request and then rewrites its state code and sent flag,
 * as later stages would, allowing each post through PostAutorizado. The window's follow-up windows
 * are replaced through VentanasPedidoOficial callbacks that count or record calls, so a case
 * checks which action a button took without opening anything. Messages are read from the store's
 * scripted dialogs. The cases cover the guards run before each navigator button, the image and
 * answer views, read-only fields, tab order, field lengths, window size, and the clear buttons.
 */
#include "common/carpeta.h"
#include "common/reloj.h"
#include "store/ui/casilla_datos.h"
#include "store/ui/combo_busqueda.h"
#include "store/ui/edicion_datos.h"
#include "tests/support/almacen_temporal.h"
#include "windows/oficial/tfped.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using B = NavegadorDatos::Boton;

class TestTFped : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    Tdm& dm() { return a->dm(); }
    // Texts of every message shown since the last clear, in order.
    QStringList mensajes() { return a->dialogos().textos(); }

    // A stored request, then changed straight in the store as later steps
    // (sending, answers) would.
    void pedidoGuardado(const QString& estado, bool enviado)
    {
        Dataset* p = dm().ped;
        QVERIFY(a->insertarPedidoCompleto());
        // PostAutorizado is set again before each post below; antesDeCadaBoton shows the window
        // itself leaving it true only before Aceptar.
        dm().PostAutorizado = true;
        QVERIFY(p->post());
        QVERIFY(p->editar());
        p->setValor(QStringLiteral("C_EST"), estado);
        p->setValor(QStringLiteral("M_ENVIADO"), enviado);
        dm().PostAutorizado = true;
        QVERIFY(p->post());
        // Clears setup's messages, so cases count only the ones their own steps cause.
        a->dialogos().mensajes.clear();
    }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
    }
    void cleanup() { a.reset(); }

    // The window says which of the request's images are on disk, and follows
    // the record.
    void imagenesAdjuntas()
    {
        // A stored request, not yet sent, with no image files on disk.
        pedidoGuardado(QStringLiteral("I"), false);
        TFped v(dm());
        QCOMPARE(v.lbImagenes->text(), QStringLiteral("Imágenes: ninguna"));
        // Creates empty files under the names the data module gives for the card and answer
        // images; only their presence matters.
        for (const QString& n : {dm().ArchivoHuella(), dm().ArchivoContestacion()}) {
            QFile f(enCarpeta(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString ambas = QStringLiteral("Imágenes: Ficha, Contestación");
        // Moving to the record makes the window recompute the label from the files now present.
        QVERIFY(dm().ped->primero());
        QCOMPARE(v.lbImagenes->text(), ambas);
        // A new record being inserted has no images, and the label follows it.
        QVERIFY(a->insertarPedidoCompleto());
        QCOMPARE(v.lbImagenes->text(), QStringLiteral("Imágenes: ninguna"));
        // Cancelling the insert returns to the stored record, and both images are listed again.
        dm().ped->cancelar();
        QCOMPARE(v.lbImagenes->text(), ambas);
    }

    void antesDeCadaBoton_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("enviado");
        QTest::addColumn<bool>("correoLibre");
        QTest::addColumn<int>("boton");
        QTest::addColumn<bool>("sigue");
        QTest::addColumn<QString>("mensaje");
        const QString enviado = QStringLiteral("No se puede modificar un pedido que ya ha sido enviado");
        const QString recibiendo =
            QStringLiteral("Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes.");
        // Requests in states E, T and C that were sent refuse Editar with the "already sent"
        // message.
        for (const char* e : {"E", "T", "C"})
            QTest::addRow("modificar enviado %s", e) << e << true << true << int(B::Editar) << false << enviado;
        // A rejected request (R) can be edited even though it was sent.
        QTest::newRow("modificar rechazado") << "R" << true << true << int(B::Editar) << true << QString();
        QTest::newRow("modificar sin enviar") << "I" << false << true << int(B::Editar) << true << QString();
        // Borrar is not blocked for a sent request.
        QTest::newRow("borrar enviado") << "E" << true << true << int(B::Borrar) << true << QString();
        // While mail is not free, Insertar and Aceptar are refused with the reception warning, but
        // Editar goes ahead.
        QTest::newRow("agregar recibiendo") << "I" << false << false << int(B::Insertar) << false << recibiendo;
        QTest::newRow("aceptar recibiendo") << "I" << false << false << int(B::Aceptar) << false << recibiendo;
        QTest::newRow("modificar recibiendo") << "I" << false << false << int(B::Editar) << true << QString();
    }
    void antesDeCadaBoton()
    {
        QFETCH(QString, estado);
        QFETCH(bool, enviado);
        QFETCH(bool, correoLibre);
        QFETCH(int, boton);
        QFETCH(bool, sigue);
        QFETCH(QString, mensaje);
        pedidoGuardado(estado, enviado);
        TFped v(dm());
        dm().CorreoLibre = correoLibre;
        dm().PostAutorizado = true;
        // nvPedBeforeAction returns whether the navigator may carry out the button's action.
        QCOMPARE(v.nvPedBeforeAction(static_cast<B>(boton)), sigue);
        QCOMPARE(mensajes(), mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
        // When the action goes ahead, the window leaves PostAutorizado true only for Aceptar and
        // clears it for every other button.
        if (sigue)
            QCOMPARE(dm().PostAutorizado, boton == int(B::Aceptar));
    }

    void soloElTildeGraba()
    {
        TFped v(dm());
        // Pressing Insertar on the navigator puts the request dataset into insert state.
        v.nvPed->pulsar(B::Insertar);
        QCOMPARE(dm().ped->estado(), Dataset::Estado::Insertando);
        QVERIFY(v.btDelito->isEnabled());
        // Fills the request's fields before Aceptar stores it.
        dm().ped->setValor(QStringLiteral("C_ORG"), 1);
        dm().ped->setValor(QStringLiteral("C_NAC"), 1);
        dm().ped->setValor(QStringLiteral("C_SEXO"), QStringLiteral("F"));
        dm().ped->setValor(QStringLiteral("X_APE1"), QStringLiteral("GOMEZ"));
        dm().ped->setValor(QStringLiteral("X_NOM1"), QStringLiteral("ANA"));
        dm().ped->setValor(QStringLiteral("C_PRIOR"), 1);
        dm().ped->setValor(QStringLiteral("C_TDEL"), 201);
        // A command that needs the record stored refuses while it is edited.
        int buscadas = 0;
        VentanasPedidoOficial vs;
        vs.Documentacion = [&] { ++buscadas; };
        v.setVentanas(vs);
        // While the record is being inserted, the document command refuses with the
        // unsaved-changes message and never calls Documentacion.
        v.btDocumentoClick();
        QCOMPARE(buscadas, 0);
        QVERIFY(mensajes().first().startsWith(QStringLiteral("Se han modificado los datos de este registro.")));
        // Aceptar stores the record; as the first request in an empty store it gets number 1.
        v.nvPed->pulsar(B::Aceptar);
        QCOMPARE(dm().ped->estado(), Dataset::Estado::Navegando);
        QCOMPARE(v.c_ped->text(), QStringLiteral("1"));
        // The offence button is enabled only while the record is being edited.
        QVERIFY(!v.btDelito->isEnabled());
        v.btDocumentoClick();
        QCOMPARE(buscadas, 1);
        // Reception runs again after the document window.
        QVERIFY(dm().timerRecepcion.isActive());
    }

    void visibilidadAlMostrar_data()
    {
        QTest::addColumn<bool>("nominativa");
        QTest::addColumn<QString>("esSuc");
        QTest::newRow("nada") << false << "N";
        QTest::newRow("todo") << true << "S";
    }
    void visibilidadAlMostrar()
    {
        QFETCH(bool, nominativa);
        QFETCH(QString, esSuc);
        dm().EsNominativa = nominativa;
        // The m_es_suc setting is read from the configuration; "S" shows the article 51 box.
        QVERIFY(dm().GuardarConfig(QStringLiteral("m_es_suc"), esSuc));
        TFped v(dm());
        // Shown first, so that isVisible reflects what the window hides on opening.
        v.show();
        QCOMPARE(v.windowTitle(), QStringLiteral("KEZ - Pedido Oficial de Antecedentes"));
        QCOMPARE(v.Label29->isVisible(), nominativa);
        QCOMPARE(v.DBLookupComboBox2->isVisible(), nominativa);
        QCOMPARE(v.m_exc_art51->isVisible(), esSuc == QLatin1String("S"));
    }

    void fichaDeUnNominativo()
    {
        pedidoGuardado(QStringLiteral("I"), false);
        QVERIFY(dm().ped->editar());
        // C_CARPED "N" marks the request as nominative.
        dm().ped->setValor(QStringLiteral("C_CARPED"), QStringLiteral("N"));
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        int fichas = 0;
        VentanasPedidoOficial vs;
        vs.DigitalizarFicha = [&] { ++fichas; };
        TFped v(dm(), vs);
        // Reception is started, so the check below shows that the card path leaves it running.
        dm().timerRecepcion.start();
        v.btDigClick();  // no live scanner: straight to the card
        QCOMPARE(fichas, 0);
        // The nominative warning is shown and DigitalizarFicha is not called.
        QVERIFY(mensajes().first().startsWith(QStringLiteral("Ud. a ingresado un pedido con carácter Nominativo")));
        QVERIFY(dm().timerRecepcion.isActive());
    }

    void contestacion()
    {
        QStringList vistas;
        VentanasPedidoOficial vs;
        // Records the contents of each file the viewer is asked to show, so the source of the
        // image can be checked.
        vs.FVerImg = [&](const QString& f) {
            QFile g(f);
            QVERIFY(g.open(QIODevice::ReadOnly));
            vistas << QString::fromLatin1(g.readAll());
        };
        int consultas = 0;
        bool falla = false;
        // Counts calls and formats the reason from request and region, or returns nothing when
        // falla is set.
        vs.ObtenerMotivoRechazoOficial = [&](qlonglong ped, int reg) -> std::optional<QString> {
            ++consultas;
            if (falla)
                return std::nullopt;
            return QStringLiteral("motivo %1/%2").arg(ped).arg(reg);
        };
        pedidoGuardado(QStringLiteral("E"), true);
        TFped v(dm(), vs);
        v.btContesClick();
        // A sent request that is not answered only gets a message.
        QCOMPARE(mensajes(), QStringList{QStringLiteral("El pedido no ha sido contestado")});

        // Answered, the image only in the old blob.
        QVERIFY(dm().ped->editar());
        dm().ped->setValor(QStringLiteral("M_CONTESTA"), true);
        dm().ped->setValor(QStringLiteral("C_EST"), QStringLiteral("C"));
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        a->dialogos().mensajes.clear();
        v.btContesClick();
        // Answered, but with no file and no blob: the "no answer" message.
        QCOMPARE(mensajes(), QStringList{QStringLiteral("Este pedido no posee contestación")});
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("UPDATE ped SET B_RESP = x'4949' WHERE C_PED = 1")));
        // Reloads the record so the window sees the blob written by SQL.
        dm().ped->refrescar();
        v.btContesClick();
        QCOMPARE(vistas, QStringList{QStringLiteral("II")});
        // The answer file wins over the blob.
        QFile f(a->ruta(QStringLiteral("c1.12")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("archivo");
        f.close();
        v.btContesClick();
        QCOMPARE(vistas.last(), QStringLiteral("archivo"));
        // Two views so far, each through a temporary copy numbered by ContadorTemp.
        QCOMPARE(v.ContadorTemp, 2);
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("1.tif"))));  // the copy before the last one goes

        // Rejected: the stored reason needs no network; an empty one asks each time.
        QVERIFY(q.exec(QStringLiteral("UPDATE ped SET C_EST = 'R', X_RECHAZO = 'Ficha ilegible' WHERE C_PED = 1")));
        dm().ped->refrescar();
        a->dialogos().mensajes.clear();
        v.btContesClick();
        // A stored reason is shown as it is, without calling ObtenerMotivoRechazoOficial.
        QCOMPARE(consultas, 0);
        QCOMPARE(mensajes(), QStringList{QStringLiteral("Ficha ilegible")});
        // The reason is shown under the "Motivo del Rechazo" title.
        QCOMPARE(a->dialogos().mensajes.first().titulo, QStringLiteral("Motivo del Rechazo"));
        QVERIFY(q.exec(QStringLiteral("UPDATE ped SET X_RECHAZO = NULL WHERE C_PED = 1")));
        dm().ped->refrescar();
        v.btContesClick();
        v.btContesClick();
        // With no stored reason every click asks again: two clicks, two calls.
        QCOMPARE(consultas, 2);
        // Request 1 in region 12 gives the stub's text "motivo 1/12".
        QCOMPARE(mensajes().last(), QStringLiteral("motivo 1/12"));
        QVERIFY(dm().ped->esNulo(QStringLiteral("X_RECHAZO")));  // shown, not stored
        // A failed call has shown its own message: nothing more.
        falla = true;
        const auto antes = a->dialogos().mensajes.size();
        v.btContesClick();
        // When the stub returns nothing, the window adds no message of its own.
        QCOMPARE(a->dialogos().mensajes.size(), antes);
    }

    void delito()
    {
        int selecciones = 0;
        VentanasPedidoOficial vs;
        vs.FBusqDel = [&] { ++selecciones; };
        TFped v(dm(), vs);
        // While browsing, choosing an offence is refused and FBusqDel is not called.
        v.sbDelitoClick();
        QCOMPARE(mensajes(), QStringList{QStringLiteral("Antes de seleccionar el delito, debe cambiar al modo edición")});
        QVERIFY(dm().ped->insertar());
        v.sbDelitoClick();
        QCOMPARE(selecciones, 1);
        // A code typed by hand that is not in the list goes when the box is left.
        dm().ped->setValor(QStringLiteral("C_TDEL"), 999);
        v.c_tdelExit();
        QVERIFY(dm().ped->esNulo(QStringLiteral("C_TDEL")));
        // Code 202 is in the list and is kept.
        dm().ped->setValor(QStringLiteral("C_TDEL"), 202);
        v.c_tdelExit();
        QCOMPARE(dm().ped->valor(QStringLiteral("C_TDEL")).toInt(), 202);
        dm().ped->cancelar();
    }

    void oficioYKorvat()
    {
        int oficios = 0;
        QList<QVariantList> korvat;
        VentanasPedidoOficial vs;
        vs.rpOficio = [&] { ++oficios; };
        vs.ConsultaKorvat = [&](qlonglong ped, qlonglong expe, int reg, const QString& prefijo) {
            korvat << QVariantList{ped, expe, reg, prefijo};
        };
        TFped v(dm(), vs);
        // With the store empty, both commands refuse with their own message and call nothing.
        v.btOficioClick();
        v.btEstKorvatClick();
        QCOMPARE(mensajes(), (QStringList{"Debe ingresar todos los datos antes de visualizar el oficio",
                                          "Sin número de expte. no se puede consultar el estado"}));
        pedidoGuardado(QStringLiteral("E"), true);
        // A stored request lets the official letter open once.
        v.btOficioClick();
        QCOMPARE(oficios, 1);
        QSqlQuery q(dm().db());
        // N_EXPE is larger than a 32-bit int can hold, so the check below also shows it is passed
        // whole as qlonglong.
        QVERIFY(q.exec(QStringLiteral("UPDATE ped SET N_EXPE = 4000000123, C_REG = 37 WHERE C_PED = 1")));
        dm().ped->refrescar();
        v.btEstKorvatClick();
        // ConsultaKorvat receives request 1, the expedient number, region 37 and the prefix "U".
        QCOMPARE(korvat, (QList<QVariantList>{{qlonglong(1), qlonglong(4000000123), 37, QStringLiteral("U")}}));
        QVERIFY(mensajes().isEmpty());
    }

    // Closing the window on a request being edited asks whether to store it.
    void cerrarConPedidoEnEdicion_data()
    {
        QTest::addColumn<int>("respuesta");
        QTest::addColumn<bool>("completo");
        QTest::addColumn<bool>("cierra");
        QTest::addColumn<int>("pedidos");
        // Yes stores the request (one record) and closes; No discards it and closes; Cancel keeps
        // both the window and the edit.
        QTest::newRow("sí") << int(Dialogos::Respuesta::Si) << true << true << 1;
        QTest::newRow("no") << int(Dialogos::Respuesta::No) << true << true << 0;
        QTest::newRow("cancelar") << int(Dialogos::Respuesta::Cancelar) << true << false << 0;
        // Yes on a request missing X_APE1 fails to store, so the window stays open in edit and a
        // second message is shown.
        QTest::newRow("sí, rechazado") << int(Dialogos::Respuesta::Si) << false << false << 0;
    }
    void cerrarConPedidoEnEdicion()
    {
        QFETCH(int, respuesta);
        QFETCH(bool, completo);
        QFETCH(bool, cierra);
        QFETCH(int, pedidos);
        TFped v(dm());
        v.show();
        QVERIFY(a->insertarPedidoCompleto());
        if (!completo)
            dm().ped->setNulo(QStringLiteral("X_APE1"));
        a->dialogos().mensajes.clear();
        // The scripted answer given to the unsaved-changes question.
        a->dialogos().respuestas = {Dialogos::Respuesta(respuesta)};
        v.btSalir->click();
        QCOMPARE(mensajes().value(0), QStringLiteral("El pedido tiene cambios sin grabar.\r¿Desea grabarlos?"));
        QCOMPARE(v.isVisible(), !cierra);
        QCOMPARE(dm().ped->enEdicion(), !cierra);
        QCOMPARE(dm().ped->contarRegistros(), pedidos);
        // An incomplete request adds the store's refusal after the question.
        QCOMPARE(mensajes().size(), completo ? 1 : 2);
        dm().ped->cancelar();
        // Browsing, it closes without a word.
        a->dialogos().mensajes.clear();
        v.show();
        // While browsing, Escape closes the window and asks nothing.
        QTest::keyClick(&v, Qt::Key_Escape);
        QVERIFY(!v.isVisible());
        QVERIFY(mensajes().isEmpty());
    }

    // The window's read-only controls stay so while the request is inserted
    // or edited: typing changes neither the screen nor the record.
    void soloLecturaEnTodoEstado()
    {
        pedidoGuardado(QStringLiteral("I"), false);
        TFped v(dm());
        v.show();
        // The stored request date, checked against the record after the edit pass.
        const QVariant fecha = dm().ped->valor(QStringLiteral("F_PED"));
        // Pass 0 edits the stored request and pass 1 inserts a new one; both must leave the same
        // controls read-only.
        for (int paso = 0; paso < 2; ++paso) {
            if (paso == 0)
                v.nvPed->pulsar(B::Editar);
            else
                v.nvPed->pulsar(B::Insertar);
            QVERIFY(dm().ped->enEdicion());
            // Typing "12" into the read-only date and expedient boxes changes neither the box nor
            // the record.
            for (EdicionDatos* e : {v.f_ped, v.n_expe}) {
                QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
                const QString antes = e->text();
                e->setFocus();
                QTest::keyClicks(e, QStringLiteral("12"));
                QCOMPARE(e->text(), antes);
            }
            QVERIFY(dm().ped->esNulo(QStringLiteral("N_EXPE")));
            // Only the edit pass compares the date, since an inserted record gets its own.
            if (paso == 0)
                QCOMPARE(dm().ped->valor(QStringLiteral("F_PED")), fecha);
            for (QWidget* w : std::initializer_list<QWidget*>{v.m_enviado, v.m_contestado, v.estado, v.x_tdel})
                QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
            // Back to browsing before the next pass starts editing or inserting.
            v.nvPed->pulsar(B::Cancelar);
        }
    }

    // Tab walks the window as it reads: the body's group top to bottom, then
    // the person's, then the bottom row; the cursor starts in the body.
    void ordenDeTabulacion()
    {
        TFped v(dm());
        v.show();
        // The cursor starts in the body combo box.
        QCOMPARE(v.focusWidget(), static_cast<QWidget*>(v.c_org));
        QList<QWidget*> cadena;
        QWidget* w = v.c_org;
        // Walks the focus chain from c_org, keeping the widgets Tab can reach, until it comes back
        // to one already kept; the 200-step cap ends a chain that never closes.
        for (int i = 0; i < 200 && !cadena.contains(w); ++i) {
            if (w->focusPolicy() & Qt::TabFocus)
                cadena << w;
            w = w->nextInFocusChain();
        }
        // The clear buttons stay out of it: Supr clears their field.
        for (QWidget* x : {v.SpeedButton1, v.SpeedButton2, v.SpeedButton3, v.SpeedButton4, v.SpeedButton5,
                           v.SpeedButton6})
            QVERIFY(!cadena.contains(x));
        const QList<QWidget*> esperado = {v.c_org, v.x_sec, v.x_dom, v.x_loc, v.c_prov,
                                          v.c_codpos, v.c_tdel, v.btDelito, v.x_delito, v.n_causa, v.c_prior,
                                          v.x_ape1, v.x_ape2, v.x_nom1, v.x_nom2, v.x_nom3,
                                          v.c_sexo, v.c_nac, v.f_nac, v.n_edad,
                                          v.c_tdoc, v.c_prefijo, v.n_doc, v.c_sufijo, v.c_provci,
                                          v.x_nompadr1, v.x_nompadr2, v.x_nompadr3,
                                          v.x_apemadr1, v.x_apemadr2, v.x_nommadr1, v.x_nommadr2,
                                          v.x_nommadr3, v.m_especial, v.m_toma_tvr, v.m_menor, v.n_expe,
                                          v.btEstKorvat, v.btDig, v.btDocumento, v.btEnv, v.btContes,
                                          v.Supuestos, v.btBuscar, v.btOficio, v.btSalir};
        // Keeps only the expected widgets, in chain order, so inner or extra widgets do not affect
        // the comparison.
        QList<QWidget*> vistos;
        for (QWidget* x : cadena)
            if (esperado.contains(x))
                vistos << x;
        QCOMPARE(vistos, esperado);
        // The top row comes first, the bottom row last.
        QVERIFY(cadena.indexOf(v.nvPed->findChildren<QWidget*>().value(0)) < 0
                || cadena.indexOf(v.nvPed->findChildren<QWidget*>().value(0)) > cadena.indexOf(v.n_expe));
    }

    // The document number takes at most 8 digits, also after the table was
    // reopened by a store (the field itself is wider).
    void documentoDeOchoCifras()
    {
        // The window is built before the request is stored, so the limit must survive the store
        // reopening the table.
        TFped v(dm());
        pedidoGuardado(QStringLiteral("I"), false);
        QCOMPARE(v.n_doc->maxLength(), 8);
        QVERIFY(dm().ped->editar());
        v.n_doc->selectAll();
        // Ten digits are typed and eight reach the record.
        QTest::keyClicks(v.n_doc, QStringLiteral("1234567890"));
        QCOMPARE(dm().ped->texto(QStringLiteral("N_DOC")), QStringLiteral("12345678"));
        // The postal code, four digits.
        v.c_codpos->selectAll();
        // Seven digits are typed and four reach the record.
        QTest::keyClicks(v.c_codpos, QStringLiteral("1234567"));
        QCOMPARE(dm().ped->texto(QStringLiteral("C_CODPOS")), QStringLiteral("1234"));
        dm().ped->cancelar();
    }

    // An 80-character body name does not widen the window past 1280x800.
    void cabeEnLaPantalla()
    {
        const QString largo = QStringLiteral("JUZGADO NACIONAL EN LO CRIMINAL Y CORRECCIONAL FEDERAL NRO 12 "
                                             "SECRETARIA NRO 23 X");
        // The name is 81 characters long; only the first 80 are inserted.
        QCOMPARE(largo.size(), 81);
        QSqlQuery q(dm().db());
        q.prepare(QStringLiteral("INSERT INTO org (C_ORG, X_ORG, X_LOC, C_PROV) VALUES (77, ?, 'X', 1)"));
        q.addBindValue(largo.left(80));
        QVERIFY(q.exec());
        dm().org->refrescar();
        // Closing and reopening the body table makes the combo box load the new long row.
        dm().org->cerrar();
        QVERIFY(dm().org->abrir());
        TFped v(dm());
        QVERIFY(a->insertarPedidoCompleto());
        dm().ped->setValor(QStringLiteral("C_ORG"), 77);
        v.show();
        QCOMPARE(v.c_org->currentText(), largo.left(80));
        // The window's width hints must fit 1280 less 16 pixels, and its minimum height 800 less
        // 40.
        QVERIFY2(v.minimumSizeHint().width() <= 1280 - 16, qPrintable(QString::number(v.minimumSizeHint().width())));
        QVERIFY2(v.sizeHint().width() <= 1280 - 16, qPrintable(QString::number(v.sizeHint().width())));
        QVERIFY2(v.minimumSizeHint().height() <= 800 - 40, qPrintable(QString::number(v.minimumSizeHint().height())));
        dm().ped->cancelar();
    }

    void enterEnUnCampoNoPulsaBotones()
    {
        int korvat = 0;
        VentanasPedidoOficial vs;
        vs.ConsultaKorvat = [&](qlonglong, qlonglong, int, const QString&) { ++korvat; };
        // Both callbacks add to the same counter, so any button pressed by Return shows up.
        vs.rpOficio = [&] { ++korvat; };
        TFped v(dm(), vs);
        v.show();
        QVERIFY(dm().ped->insertar());
        v.x_ape1->setFocus();
        // Return in a field presses no button and does not close the window.
        QTest::keyClick(v.x_ape1, Qt::Key_Return);
        QCOMPARE(korvat, 0);
        QVERIFY(v.isVisible());
        QVERIFY(a->dialogos().mensajes.isEmpty());
        dm().ped->cancelar();
    }

    // Each clear button empties its own field of a record being edited;
    // while the record browses the data layer refuses and the operator is
    // told.
    void botonesLimpiar_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("campo");
        QTest::newRow("1") << "SpeedButton1" << "C_PRIOR";
        QTest::newRow("2") << "SpeedButton2" << "C_PROVCI";
        QTest::newRow("3") << "SpeedButton3" << "C_NAC";
        QTest::newRow("4") << "SpeedButton4" << "C_SEXO";
        QTest::newRow("5") << "SpeedButton5" << "C_TDOC";
        QTest::newRow("6") << "SpeedButton6" << "C_PROV";
    }
    void botonesLimpiar()
    {
        QFETCH(QString, boton);
        QFETCH(QString, campo);
        // All six fields the clear buttons serve; every one is filled so that a clear shows up as
        // a single null.
        const QStringList campos{"C_PRIOR", "C_PROVCI", "C_NAC", "C_SEXO", "C_TDOC", "C_PROV"};
        Dataset* p = dm().ped;
        auto llenar = [&] {
            p->setValor(QStringLiteral("C_PRIOR"), 2);
            p->setValor(QStringLiteral("C_PROVCI"), 1);
            p->setValor(QStringLiteral("C_NAC"), 1);
            p->setValor(QStringLiteral("C_SEXO"), QStringLiteral("F"));
            p->setValor(QStringLiteral("C_TDOC"), QStringLiteral("DU"));
            p->setValor(QStringLiteral("C_PROV"), 1);
        };
        QVERIFY(a->insertarPedidoCompleto());
        llenar();
        for (const QString& c : campos)
            QVERIFY2(!p->esNulo(c), qPrintable(c));
        dm().PostAutorizado = true;
        QVERIFY(p->post());
        a->dialogos().mensajes.clear();

        TFped v(dm());
        // The button is looked up by its object name from the data row.
        auto* b = v.findChild<QToolButton*>(boton);
        QVERIFY(b);
        // Browsing: refused, said, nothing changed.
        b->click();
        QCOMPARE(mensajes().size(), 1);
        // The message shown is the dataset's own last error, which is not empty.
        QCOMPARE(mensajes().first(), p->ultimoError());
        QVERIFY(!mensajes().first().isEmpty());
        for (const QString& c : campos)
            QVERIFY2(!p->esNulo(c), qPrintable(c));

        a->dialogos().mensajes.clear();
        QVERIFY(p->editar());
        // While editing, the button clears only its own field and shows nothing.
        b->click();
        QVERIFY(mensajes().isEmpty());
        for (const QString& c : campos)
            QCOMPARE(p->esNulo(c), c == campo);
        p->cancelar();
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs every private slot as a case.
QTEST_MAIN(TestTFped)
#include "test_tfped.moc"
