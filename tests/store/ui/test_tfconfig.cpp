/*
 * Qt Test cases for TFConfig, the settings window that reads and writes Tdm configuration keys.
 * Each case gets a new temporary store from init, which cleanup drops again, and messages go to
 * the store's scripted dialogs. The cases cover the proxy checks made on OK, and a mail address
 * saved under two keys. They also cover clearing the password when the user field is entered, and
 * a password ciphered with the user name that no other name can open. The rest covers how check
 * boxes map to S/N keys and to Tdm's flags, the point during saving at which the proxy is
 * reloaded, cancelling, and refusing badly formed numbers before anything is stored.
 */
#include "access/encrypt_it.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/tfconfig.h"
#include "tests/support/almacen_temporal.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

class TestTFConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void aceptarRevisaElProxy_data();
    void aceptarRevisaElProxy();
    void correoEnAmbasClaves();
    void entrarAlUsuarioVaciaLaClave();
    void claveCifradaConElUsuario();
    void claveIndescifrable_data();
    void claveIndescifrable();
    void casillasSeMuestran_data();
    void casillasSeMuestran();
    void casillasSeGuardan_data();
    void casillasSeGuardan();
    void recargaDelProxyEntreLosPasos();
    void cancelarNoGuarda();
    void numeroInvalidoNoSeGuarda_data();
    void numeroInvalidoNoSeGuarda();
    void campoDeClave();

private:
    // Reads a configuration key straight from the store, so the checks see what was saved rather
    // than what the window shows.
    QString leer(const char* clave) { return almacen_->dm().LeerConfig(QString::fromLatin1(clave)); }
    void guardar(const char* clave, const QString& valor)
    {
        QVERIFY(almacen_->dm().GuardarConfig(QString::fromLatin1(clave), valor));
    }
    // The window as the main window opens it.
    std::unique_ptr<TFConfig> abrir()
    {
        // The window is shown, so that isVisible tells whether a press of OK closed it. Assigning
        // a new window to the returned pointer destroys the old one.
        auto w = std::make_unique<TFConfig>(almacen_->dm());
        w->show();
        return w;
    }
    DialogosGuion& dialogos() { return almacen_->dialogos(); }

    // A new store for each case, built in init and dropped in cleanup.
    std::unique_ptr<AlmacenTemporal> almacen_;
};

void TestTFConfig::init()
{
    almacen_ = std::make_unique<AlmacenTemporal>();
    QVERIFY(almacen_->crearTdm());
    // Messages left over from creating the store are cleared, so each case sees only its own
    // messages.
    dialogos().mensajes.clear();
}

void TestTFConfig::cleanup() { almacen_.reset(); }

void TestTFConfig::aceptarRevisaElProxy_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("mensaje");  // empty: stored and closed

    // The user-name cases show that 30 letters are accepted and 31 are refused. No user and no
    // password at all is also accepted.
    QTest::newRow("usuario sin clave") << "juan" << "" << "Por favor introduzca la contraseña del proxy";
    QTest::newRow("usuario de 31 letras") << QString(31, u'u') << "clave1"
                                          << "El usuario del proxy no puede tener más de 30 letras";
    QTest::newRow("usuario de 30 letras") << QString(30, u'u') << "clave1" << "";
    QTest::newRow("sin proxy") << "" << "" << "";
}

void TestTFConfig::aceptarRevisaElProxy()
{
    QFETCH(QString, usuario);
    QFETCH(QString, clave);
    QFETCH(QString, mensaje);
    auto w = abrir();
    // The region text is changed as well, so the checks show whether anything at all was saved.
    w->x_reg->setText(QStringLiteral("Oficina Cambiada"));
    w->proxy_user->setText(usuario);
    w->proxy_pass->setText(clave);
    // OK is pressed through its button, so a refusal leaves the window open.
    w->btOK->click();

    if (mensaje.isEmpty()) {
        QVERIFY(dialogos().mensajes.isEmpty());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(!w->isVisible());
        QCOMPARE(leer("x_reg"), QStringLiteral("Oficina Cambiada"));
        QCOMPARE(leer("proxy_user"), usuario);
    } else {
        QCOMPARE(dialogos().textos(), QStringList{mensaje});
        QVERIFY(w->isVisible());
        // On refusal nothing is stored: the region keeps the value that creating the store put
        // there, and the proxy user stays empty.
        QCOMPARE(leer("x_reg"), QStringLiteral("Oficina Regional de Demostración"));
        QCOMPARE(leer("proxy_user"), QString());
    }
}

void TestTFConfig::correoEnAmbasClaves()
{
    guardar("x_toreg", QStringLiteral("vieja@kez.localhost"));
    auto w = abrir();
    // The field shows the value stored under x_toregp, not the different value stored under
    // x_toreg.
    QCOMPARE(w->x_toregp->text(), QStringLiteral("central@kez.localhost"));
    w->x_toregp->setText(QStringLiteral("nueva@kez.localhost"));
    w->btOKClick();
    QCOMPARE(leer("x_toregp"), QStringLiteral("nueva@kez.localhost"));
    // Saving writes the field to both keys.
    QCOMPARE(leer("x_toreg"), QStringLiteral("nueva@kez.localhost"));
}

void TestTFConfig::entrarAlUsuarioVaciaLaClave()
{
    guardar("proxy_user", QStringLiteral("juan"));
    QVERIFY(almacen_->dm().GuardarClaveProxy(QStringLiteral("juan"), QStringLiteral("clave1")));
    auto w = abrir();
    // A password stored for the saved user is shown when the window opens.
    QCOMPARE(w->proxy_pass->text(), QStringLiteral("clave1"));

    QFocusEvent entrada(QEvent::FocusIn, Qt::TabFocusReason);
    // Entering the user field with Tab clears the password, so a different user cannot reuse the
    // one already shown.
    QApplication::sendEvent(w->proxy_user, &entrada);
    QCOMPARE(w->proxy_pass->text(), QString());
    // Saving now needs the password again.
    w->btOKClick();
    QCOMPARE(dialogos().textos(),
             QStringList{QStringLiteral("Por favor introduzca la contraseña del proxy")});
    QVERIFY(w->isVisible());

    // Coming back to the window is not entering the field.
    w->proxy_pass->setText(QStringLiteral("clave2"));
    // A focus-in caused by the window becoming active is a return, not an entry, and leaves the
    // password in place.
    QFocusEvent regreso(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w->proxy_user, &regreso);
    QCOMPARE(w->proxy_pass->text(), QStringLiteral("clave2"));
}

void TestTFConfig::claveCifradaConElUsuario()
{
    auto w = abrir();
    w->proxy_user->setText(QStringLiteral("juan"));
    w->proxy_pass->setText(QStringLiteral("clave1"));
    w->btOKClick();
    const QString deJuan = leer("proxy_pass");
    QVERIFY(!deJuan.isEmpty());
    // The stored text is not the plain password, yet ClaveProxy gives it back when asked with the
    // same user name.
    QVERIFY(!deJuan.contains(QStringLiteral("clave1")));
    QCOMPARE(almacen_->dm().ClaveProxy(QStringLiteral("juan")), QStringLiteral("clave1"));

    w = abrir();
    QCOMPARE(w->proxy_pass->text(), QStringLiteral("clave1"));
    w->proxy_user->setText(QStringLiteral("pedro"));
    w->proxy_pass->setText(QStringLiteral("clave1"));
    w->btOKClick();
    const QString dePedro = leer("proxy_pass");
    // The same password saved under a second user name gives a different stored text. Asking with
    // the first name now returns empty.
    QVERIFY(dePedro != deJuan);
    QCOMPARE(almacen_->dm().ClaveProxy(QStringLiteral("pedro")), QStringLiteral("clave1"));
    // Under another user name the stored password does not open.
    QCOMPARE(almacen_->dm().ClaveProxy(QStringLiteral("juan")), QString());

    // No user and no password: an empty stored password.
    w = abrir();
    w->proxy_user->clear();
    w->proxy_pass->clear();
    w->btOKClick();
    // With no user and no password, an empty password is stored and no message is shown.
    QCOMPARE(leer("proxy_pass"), QString());
    QVERIFY(dialogos().mensajes.isEmpty());
}

void TestTFConfig::claveIndescifrable_data()
{
    QTest::addColumn<QString>("guardada");
    // Two kinds of unreadable password: text that cannot be decoded, and a password saved under
    // another user name.
    QTest::newRow("dañada") << "sb1:%%% no es base64 %%%";
    QTest::newRow("de otro usuario") << "";
}

void TestTFConfig::claveIndescifrable()
{
    QFETCH(QString, guardada);
    guardar("proxy_user", QStringLiteral("juan"));
    if (guardada.isEmpty())
        QVERIFY(almacen_->dm().GuardarClaveProxy(QStringLiteral("pedro"), QStringLiteral("clave1")));
    else
        guardar("proxy_pass", guardada);
    auto w = abrir();
    // Either way, the field stays empty and a single message asks for the user and password again.
    QCOMPARE(w->proxy_pass->text(), QString());
    QCOMPARE(dialogos().textos(),
             QStringList{QStringLiteral("Por favor vuelva a poner el usuario y contraseña del proxy.")});
}

void TestTFConfig::casillasSeMuestran_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("casilla");
    QTest::addColumn<bool>("marcada");

    // "S" checks the box and any other value leaves it unchecked, except m_chkdatbol, which is
    // checked unless its value is exactly "N". Box names differ from key names.
    QTest::newRow("m_domic S") << "m_domic" << "S" << "m_KezDomic" << true;
    QTest::newRow("m_domic N") << "m_domic" << "N" << "m_KezDomic" << false;
    QTest::newRow("m_nomi S") << "m_nomi" << "S" << "m_KezNomi" << true;
    QTest::newRow("m_nomi vacío") << "m_nomi" << "" << "m_KezNomi" << false;
    QTest::newRow("m_fecpago S") << "m_fecpago" << "S" << "m_fecpago" << true;
    QTest::newRow("m_fecpago x") << "m_fecpago" << "x" << "m_fecpago" << false;
    QTest::newRow("m_chkdatbol N") << "m_chkdatbol" << "N" << "m_ChkBoxDatBol" << false;
    QTest::newRow("m_chkdatbol vacío") << "m_chkdatbol" << "" << "m_ChkBoxDatBol" << true;
    QTest::newRow("m_chkdatbol x") << "m_chkdatbol" << "x" << "m_ChkBoxDatBol" << true;
}

void TestTFConfig::casillasSeMuestran()
{
    QFETCH(QString, clave);
    QFETCH(QString, valor);
    QFETCH(QString, casilla);
    QFETCH(bool, marcada);
    QVERIFY(almacen_->dm().GuardarConfig(clave, valor));
    auto w = abrir();
    auto* c = w->findChild<QCheckBox*>(casilla);
    QVERIFY(c);
    QCOMPARE(c->isChecked(), marcada);
}

void TestTFConfig::casillasSeGuardan_data()
{
    QTest::addColumn<bool>("marcadas");
    QTest::newRow("marcadas") << true;
    QTest::newRow("sin marcar") << false;
}

void TestTFConfig::casillasSeGuardan()
{
    QFETCH(bool, marcadas);
    Tdm& dm = almacen_->dm();
    // The flags start opposite to the boxes, so the checks below show that saving sets them.
    dm.EsDomiciliaria = dm.EsNominativa = dm.ChequearBoleta = !marcadas;
    auto w = abrir();
    for (QCheckBox* c : {w->m_KezDomic, w->m_KezNomi, w->m_ChkBoxDatBol, w->m_fecpago})
        c->setChecked(marcadas);
    w->btOKClick();
    const QString sn = marcadas ? QStringLiteral("S") : QStringLiteral("N");
    for (const char* clave : {"m_domic", "m_nomi", "m_chkdatbol", "m_fecpago"})
        QCOMPARE(leer(clave), sn);
    QCOMPARE(dm.EsDomiciliaria, marcadas);
    QCOMPARE(dm.EsNominativa, marcadas);
    QCOMPARE(dm.ChequearBoleta, marcadas);
}

void TestTFConfig::recargaDelProxyEntreLosPasos()
{
    auto w = abrir();
    w->http_proxy->setText(QStringLiteral("proxy.local"));
    w->m_KezDomic->setChecked(true);
    QString proxyVisto, domicVisto;
    bool banderaVista = true;
    int llamadas = 0;
    // The hook records what is stored at the moment the proxy is reloaded.
    w->recargarProxy = [&] {
        ++llamadas;
        proxyVisto = leer("http_proxy");
        domicVisto = leer("m_domic");
        banderaVista = almacen_->dm().EsDomiciliaria;
    };
    w->btOKClick();
    // It runs once per save. At that point the proxy address is already stored, but m_domic and
    // its flag still hold their old values, which are written afterwards.
    QCOMPARE(llamadas, 1);
    // The proxy settings are stored before; the flags after.
    QCOMPARE(proxyVisto, QStringLiteral("proxy.local"));
    QCOMPARE(domicVisto, QStringLiteral("N"));
    QVERIFY(!banderaVista);
    QCOMPARE(leer("m_domic"), QStringLiteral("S"));
}

void TestTFConfig::cancelarNoGuarda()
{
    auto w = abrir();
    w->x_reg->setText(QStringLiteral("Otra"));
    w->max_dias_fecpago->setText(QStringLiteral("10"));
    w->btCancel->click();
    QCOMPARE(w->result(), int(QDialog::Rejected));
    QCOMPARE(leer("x_reg"), QStringLiteral("Oficina Regional de Demostración"));
    // 365 is the value that dias_fpago had before the window opened.
    QCOMPARE(leer("dias_fpago"), QStringLiteral("365"));
}

void TestTFConfig::numeroInvalidoNoSeGuarda_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("aceptado");
    // Cases for frec_recep: letters, empty and negative values are refused, and zero is accepted.
    QTest::newRow("frecuencia en letras") << "frec_recep" << "frec_recep" << "cinco" << false;
    QTest::newRow("frecuencia vacía") << "frec_recep" << "frec_recep" << "" << false;
    QTest::newRow("frecuencia negativa") << "frec_recep" << "frec_recep" << "-1" << false;
    QTest::newRow("frecuencia cero") << "frec_recep" << "frec_recep" << "0" << true;
    // For max_contes, zero is refused and empty is accepted. Days of storage refuse a decimal.
    QTest::newRow("contestaciones cero") << "max_contes" << "max_contes" << "0" << false;
    QTest::newRow("contestaciones vacías") << "max_contes" << "max_contes" << "" << true;
    QTest::newRow("días de guarda decimales") << "dur_guarda" << "dur_guarda" << "1.5" << false;
    // The field max_dias_fecpago saves under the key dias_fpago, so field and key are given
    // separately.
    QTest::newRow("días de pago en letras") << "max_dias_fecpago" << "dias_fpago" << "un año" << false;
    QTest::newRow("días de pago") << "max_dias_fecpago" << "dias_fpago" << "30" << true;
}

// What the start would replace by its default is refused before anything
// is stored.
void TestTFConfig::numeroInvalidoNoSeGuarda()
{
    QFETCH(QString, campo);
    QFETCH(QString, clave);
    QFETCH(QString, valor);
    QFETCH(bool, aceptado);
    auto w = abrir();
    w->x_reg->setText(QStringLiteral("Otra"));
    auto* edicion = w->findChild<QLineEdit*>(campo);
    QVERIFY(edicion);
    edicion->setText(valor);
    w->btOK->click();
    if (aceptado) {
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // An accepted value is stored exactly as it was typed.
        QCOMPARE(leer(clave.toLatin1().constData()), valor);
        return;
    }
    QVERIFY(w->isVisible());
    QCOMPARE(dialogos().mensajes.size(), 1);
    const QString texto = dialogos().mensajes.first().texto;
    // The message begins with the refused value in quotes and names the key.
    QVERIFY2(texto.startsWith(QStringLiteral("«%1» no es un valor válido para «").arg(valor)), qPrintable(texto));
    QVERIFY(texto.contains(clave));
    // The region text, changed in the same window, is not stored either, so the refusal comes
    // before any key is saved.
    QCOMPARE(leer("x_reg"), QStringLiteral("Oficina Regional de Demostración"));
    QVERIFY(leer(clave.toLatin1().constData()) != valor);
}

void TestTFConfig::campoDeClave()
{
    auto w = abrir();
    QLineEdit* clave = w->proxy_pass;
    QCOMPARE(clave->echoMode(), QLineEdit::Password);
    clave->clear();
    QTest::keyClicks(clave, QStringLiteral("AbC-12 x.yz9876"));
    // Typing is filtered to lower-case letters and digits, cut at 10 characters: "AbC-12 x.yz9876"
    // loses the dash, the space and the dot, becomes lower case and stops at "abc12xyz98".
    QCOMPARE(clave->text(), QStringLiteral("abc12xyz98"));
    // The web addresses come from their table.
    QCOMPARE(w->grillaUrl->model()->rowCount(), 1);
    QCOMPARE(w->grillaUrl->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Url"));
}

QTEST_MAIN(TestTFConfig)
#include "test_tfconfig.moc"
