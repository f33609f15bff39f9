/*
 * Builds the mail windows of the program: account configuration, a connection check, a compose
 * window and an inbox browser, all working on one TdmMail and its CuentaCorreo. TFConfigMail
 * copies the account into the form fields in Abrir and back in Guardar, which also stores the
 * "usaOutlook" flag through Tdm before the account is persisted with GuardarConfigCorreo.
 * TFMailCheck connects to POP3 first and only then sends the test message. TFInboxMail fills a
 * sortable table from GetHeadList whose cIndex column holds each message's server index. Reading,
 * deleting, forwarding, processing and the attachment buttons all take their index from the
 * selected row, so "Consultar" has to fill the table before any of them does anything.
 */
#include "exchange/ui/ventanas_correo.h"

#include "common/detalle_tecnico.h"
#include "common/dialogos.h"
#include "exchange/tsmime.h"
#include "store/tdm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace kez {

namespace {

// Creates a line edit named from nombre, adds it as a labelled row of the form and returns it so
// the caller keeps the pointer.
QLineEdit* campo(QFormLayout* f, const QString& etiqueta, const char* nombre, QWidget* padre)
{
    auto* e = new QLineEdit(padre);
    e->setObjectName(QString::fromLatin1(nombre));
    f->addRow(etiqueta, e);
    return e;
}

// Each item carries its ModoTls value as int data, so Abrir selects by findData and Guardar casts
// currentData back. The port numbers in the texts are only hints: choosing an item sets no port.
QComboBox* modoTls(QFormLayout* f, const QString& etiqueta, const char* nombre, QWidget* padre)
{
    auto* c = new QComboBox(padre);
    c->setObjectName(QString::fromLatin1(nombre));
    c->addItem(QStringLiteral("Sin cifrar"), static_cast<int>(ModoTls::Ninguno));
    c->addItem(QStringLiteral("TLS (995 / 993 / 465)"), static_cast<int>(ModoTls::Implicito));
    c->addItem(QStringLiteral("STARTTLS (110 / 143 / 587)"), static_cast<int>(ModoTls::StartTls));
    f->addRow(etiqueta, c);
    return c;
}

// Trims and parses s, falling back to defecto when that fails. For example " 587 " gives 587,
// while "" or "abc" give defecto. A typed "0" parses and comes back as 0, not as defecto.
int enteroODefecto(const QString& s, int defecto)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : defecto;
}

}  // namespace

// ----------------------------------------------------------- configuration

TFConfigMail::TFConfigMail(Tdm& dm, TdmMail& mail, QWidget* parent) : QDialog(parent), dm_(dm), mail_(mail)
{
    setObjectName(QStringLiteral("FConfigMail"));
    setWindowTitle(QStringLiteral("Configuración de cuenta de correo"));
    // Qt::Tool gives the dialog a tool-window frame instead of a normal top-level one.
    setWindowFlag(Qt::Tool);
    auto* capa = new QVBoxLayout(this);
    chkbOutlook = new QCheckBox(QStringLiteral("Usar el buzón del programa de correo del escritorio (IMAP)"), this);
    chkbOutlook->setObjectName(QStringLiteral("chkbOutlook"));
    capa->addWidget(chkbOutlook);
    aviso = new QLabel(QStringLiteral("Aviso: Si configura el buzón del programa de correo debe reiniciar la aplicación."),
                       this);
    aviso->setStyleSheet(QStringLiteral("color: red"));
    capa->addWidget(aviso);
    paginas = new QTabWidget(this);
    auto* pop = new QWidget;
    auto* fp = new QFormLayout(pop);
    POPServer = campo(fp, QStringLiteral("&Servidor de correo entrante (POP):"), "POPServer", pop);
    POPPort = campo(fp, QStringLiteral("&Puerto:"), "POPPort", pop);
    Account = campo(fp, QStringLiteral("&Cuenta:"), "Account", pop);
    Password = campo(fp, QStringLiteral("&Clave:"), "Password", pop);
    Password->setEchoMode(QLineEdit::Password);
    Email = campo(fp, QStringLiteral("&Correo electrónico:"), "Email", pop);
    POPTls = modoTls(fp, QStringLiteral("Cifrado:"), "POPTls", pop);
    paginas->addTab(pop, QStringLiteral("Configuración POP3"));
    auto* smtp = new QWidget;
    auto* fs = new QFormLayout(smtp);
    SMTPServer = campo(fs, QStringLiteral("&Servidor de correo saliente (SMTP):"), "SMTPServer", smtp);
    SMTPPort = campo(fs, QStringLiteral("Pu&erto:"), "SMTPPort", smtp);
    SMTPTls = modoTls(fs, QStringLiteral("Cifrado:"), "SMTPTls", smtp);
    // Only the checkbox state is stored. Nothing in this form ties it to the chosen encryption.
    SMTPAuth = new QCheckBox(QStringLiteral("Autenticarse con la cuenta y clave (sólo con cifrado)"), smtp);
    SMTPAuth->setObjectName(QStringLiteral("SMTPAuth"));
    fs->addRow(QString(), SMTPAuth);
    paginas->addTab(smtp, QStringLiteral("Configuración SMTP"));
    auto* imap = new QWidget;
    auto* fi = new QFormLayout(imap);
    // The three IMAP labels describe what an empty field means; Guardar stores the empty text (or
    // port 0) as it is.
    IMAPServer = campo(fi, QStringLiteral("Servidor IMAP (vacío: el de POP3):"), "IMAPServer", imap);
    IMAPPort = campo(fi, QStringLiteral("Puerto IMAP (vacío: 143 o 993):"), "IMAPPort", imap);
    IMAPAccount = campo(fi, QStringLiteral("Cuenta IMAP (vacía: la de POP3):"), "IMAPAccount", imap);
    IMAPTls = modoTls(fi, QStringLiteral("Cifrado:"), "IMAPTls", imap);
    paginas->addTab(imap, QStringLiteral("Buzón IMAP"));
    auto* otros = new QWidget;
    auto* fo = new QFormLayout(otros);
    edEmailForward = campo(fo, QStringLiteral("Email donde re-enviar mensajes no procesados por la KEZ:"),
                           "edEmailForward", otros);
    ArchivoCA = campo(fo, QStringLiteral("Certificado de la autoridad propia (PEM, opcional):"), "ArchivoCA", otros);
    MaxMB = campo(fo, QStringLiteral("Tamaño máximo de un mensaje recibido (MB):"), "MaxMB", otros);
    paginas->addTab(otros, QStringLiteral("Otros"));
    capa->addWidget(paginas);
    auto* botones = new QDialogButtonBox(this);
    auto* aceptar = botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("btAceptar"));
    botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    capa->addWidget(botones);
    // Guardar runs before accept, so by the time exec returns in Abrir the account is already
    // saved. "Cancelar" only rejects and saves nothing.
    connect(botones, &QDialogButtonBox::accepted, this, [this] {
        Guardar();
        accept();
    });
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Toggling the desktop-mailbox option shows or hides the account tabs at once.
    connect(chkbOutlook, &QCheckBox::toggled, this, &TFConfigMail::chkbOutlookClick);
}

// With the desktop mailbox in use the account pages are hidden, matching Guardar, which then
// stores only the flag.
void TFConfigMail::chkbOutlookClick() { paginas->setVisible(!chkbOutlook->isChecked()); }

void TFConfigMail::Abrir()
{
    const CuentaCorreo& c = mail_.cuenta;
    POPServer->setText(c.pop3Host);
    POPPort->setText(QString::number(c.pop3Port));
    Account->setText(c.pop3User);
    Password->setText(c.pop3Pass);
    SMTPServer->setText(c.smtpHost);
    SMTPPort->setText(QString::number(c.smtpPort));
    Email->setText(c.email);
    edEmailForward->setText(c.emailFwd);
    // findData gives -1 for a value missing from the list, and the combo is then left with no
    // current item.
    POPTls->setCurrentIndex(POPTls->findData(static_cast<int>(c.pop3Tls)));
    SMTPTls->setCurrentIndex(SMTPTls->findData(static_cast<int>(c.smtpTls)));
    IMAPTls->setCurrentIndex(IMAPTls->findData(static_cast<int>(c.imapTls)));
    SMTPAuth->setChecked(c.smtpAutenticar);
    IMAPServer->setText(c.imapHost);
    // A port of 0 or less is shown as an empty field, the case the label explains as "143 o 993".
    IMAPPort->setText(c.imapPort > 0 ? QString::number(c.imapPort) : QString());
    IMAPAccount->setText(c.imapUser);
    ArchivoCA->setText(c.archivoCA);
    // Bytes are shown as whole megabytes by integer division. For example, 52428800 shows as 50
    // and 1.5 MB shows as 1.
    MaxMB->setText(QString::number(c.maxBytesMensaje / (1024 * 1024)));
    // Uses the live mail object's flag when one exists, otherwise the stored setting, where only
    // "S" counts as checked.
    chkbOutlook->setChecked(dm_.correo ? dm_.correo->UsaOutlook
                                       : dm_.LeerConfig(QStringLiteral("usaOutlook")) == QLatin1String("S"));
    // Called directly because setChecked emits toggled only when the state changes, and the tabs'
    // visibility must match the loaded value even when it does not.
    chkbOutlookClick();
    exec();
}

void TFConfigMail::Guardar()
{
    // The hourglass stays for the whole save, as long as reloj lives.
    RelojDeArena reloj;
    const bool outlook = chkbOutlook->isChecked();
    if (dm_.correo)
        dm_.correo->UsaOutlook = outlook;
    // The flag goes both into the live object, if any, and into the stored configuration, so it
    // also holds after a restart.
    dm_.GuardarConfig(QStringLiteral("usaOutlook"), outlook ? QStringLiteral("S") : QStringLiteral("N"));
    // With the desktop mailbox selected the account fields are not copied, so the previously
    // stored account stays unchanged.
    if (outlook)
        return;
    CuentaCorreo& c = mail_.cuenta;
    c.pop3Host = POPServer->text();
    // A non-numeric port falls back to 110 here and to 25 for SMTP below.
    c.pop3Port = enteroODefecto(POPPort->text(), 110);
    c.pop3User = Account->text();
    c.pop3Pass = Password->text();
    c.smtpHost = SMTPServer->text();
    c.smtpPort = enteroODefecto(SMTPPort->text(), 25);
    c.email = Email->text();
    c.emailFwd = edEmailForward->text();
    c.pop3Tls = static_cast<ModoTls>(POPTls->currentData().toInt());
    c.smtpTls = static_cast<ModoTls>(SMTPTls->currentData().toInt());
    c.imapTls = static_cast<ModoTls>(IMAPTls->currentData().toInt());
    c.smtpAutenticar = SMTPAuth->isChecked();
    c.imapHost = IMAPServer->text().trimmed();
    // An empty or non-numeric IMAP port becomes 0, which Abrir shows as an empty field again.
    c.imapPort = enteroODefecto(IMAPPort->text(), 0);
    c.imapUser = IMAPAccount->text().trimmed();
    c.archivoCA = ArchivoCA->text().trimmed();
    // Non-numeric, zero or negative input becomes 50 MB. The 1024LL factors make the product
    // 64-bit: "20" gives 20971520 bytes, and "3000" gives 3145728000, which would not fit in an
    // int.
    const int mb = enteroODefecto(MaxMB->text(), 50);
    c.maxBytesMensaje = (mb > 0 ? mb : 50) * 1024LL * 1024LL;
    // Persists the account that was just copied into mail_.cuenta.
    mail_.GuardarConfigCorreo();
}

// --------------------------------------------------------------- mail test

bool EnviarMensajePrueba(TdmMail& mail, QString& err)
{
    // Sends from the account's own address to itself with a one-line body and no attachments, at
    // priority 2. SendMail's result and err are passed straight back.
    THeaderMsg h;
    h.From = mail.cuenta.email;
    h.Recipients = mail.cuenta.email;
    h.Subject = QStringLiteral("Mensaje de Prueba sin uso del Outlook");
    h.Priority = 2;
    return mail.SendMail(h,
                         {QStringLiteral("Mensaje de correo electrónico enviado automáticamente para comprobar la "
                                         "configuración de su cuenta")},
                         {}, err);
}

// The window is a read-only log with a close button; Chequear writes the check's progress into it.
TFMailCheck::TFMailCheck(TdmMail& mail, QWidget* parent) : QDialog(parent), mail_(mail)
{
    setObjectName(QStringLiteral("FMailCheck"));
    setWindowTitle(QStringLiteral("Chequeo de correo electrónico"));
    auto* capa = new QVBoxLayout(this);
    MChequeo = new QPlainTextEdit(this);
    MChequeo->setObjectName(QStringLiteral("MChequeo"));
    MChequeo->setReadOnly(true);
    capa->addWidget(MChequeo);
    auto* cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    capa->addWidget(cerrar, 0, Qt::AlignRight);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
    resize(520, 320);
}

// Shows the window without blocking and clears it, then appends one line per step. The first
// failure adds the error text and stops, so SMTP is only tried once the POP3 connection has
// succeeded.
void TFMailCheck::Chequear()
{
    show();
    MChequeo->clear();
    MChequeo->appendPlainText(QStringLiteral("Chequeando POP3.."));
    QString err;
    if (!mail_.ConnectPOP3(err)) {
        MChequeo->appendPlainText(
            QStringLiteral("Error al conectarse al POP3. Verifique configuración del POP3 y del correo"));
        MChequeo->appendPlainText(err);
        return;
    }
    MChequeo->appendPlainText(QStringLiteral("Verificación exitosa"));
    MChequeo->appendPlainText(QStringLiteral("Chequeando SMTP.."));
    // err is reused; it only matters when a step fails, and then it holds that step's message.
    if (!EnviarMensajePrueba(mail_, err)) {
        MChequeo->appendPlainText(
            QStringLiteral("Error al enviar mail de prueba. Verifique configuración del SMTP y del correo"));
        MChequeo->appendPlainText(err);
        return;
    }
    MChequeo->appendPlainText(QStringLiteral("Verificación exitosa"));
}

// ------------------------------------------------------------- new message

TFNewMail::TFNewMail(TdmMail& mail, QWidget* parent) : QDialog(parent), mail_(mail)
{
    // The form fields are children of the dialog itself, since the form layout has no widget of
    // its own.
    setObjectName(QStringLiteral("FNewMail"));
    setWindowTitle(QStringLiteral("Nuevo mensaje"));
    auto* capa = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    edtTo = campo(f, QStringLiteral("&A:"), "edtTo", this);
    edtSubject = campo(f, QStringLiteral("&Asunto:"), "edtSubject", this);
    edtCC = campo(f, QStringLiteral("&CC:"), "edtCC", this);
    edtBCC = campo(f, QStringLiteral("BCC:"), "edtBCC", this);
    capa->addLayout(f);
    MemoMsg = new QPlainTextEdit(this);
    MemoMsg->setObjectName(QStringLiteral("MemoMsg"));
    capa->addWidget(MemoMsg);
    capa->addWidget(new QLabel(QStringLiteral("Adjuntos"), this));
    MAdjuntos = new QListWidget(this);
    MAdjuntos->setObjectName(QStringLiteral("MAdjuntos"));
    MAdjuntos->setMaximumHeight(90);
    capa->addWidget(MAdjuntos);
    auto* fila = new QHBoxLayout;
    auto* adjuntar = new QPushButton(QStringLiteral("Adjuntar Archivo"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    auto* enviar = new QPushButton(QStringLiteral("&Enviar"), this);
    enviar->setObjectName(QStringLiteral("bbtnOk"));
    fila->addWidget(adjuntar);
    fila->addStretch();
    fila->addWidget(cancelar);
    fila->addWidget(enviar);
    capa->addLayout(fila);
    connect(adjuntar, &QPushButton::clicked, this, &TFNewMail::btnAttachmentClick);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(enviar, &QPushButton::clicked, this, &TFNewMail::bbtnOkClick);
    resize(600, 480);
}

// Clears every field and the attachment list so each opening starts as a blank message, then shows
// the window modally.
void TFNewMail::Abrir()
{
    edtTo->clear();
    edtSubject->clear();
    edtCC->clear();
    edtBCC->clear();
    MemoMsg->clear();
    MAdjuntos->clear();
    exec();
}

void TFNewMail::btnAttachmentClick()
{
    // An empty path means the file dialog was cancelled, and nothing is added.
    const QString ruta = Dialogos::actual().abrirArchivo(QStringLiteral("Adjuntar Archivo"), QStringLiteral("*.*"), {});
    if (!ruta.isEmpty())
        MAdjuntos->addItem(ruta);
}

// The header is built from the fields with priority 1. The attachments are the full paths listed
// in MAdjuntos.
void TFNewMail::bbtnOkClick()
{
    THeaderMsg h;
    h.From = mail_.cuenta.email;
    h.Recipients = edtTo->text();
    h.Subject = edtSubject->text();
    h.Priority = 1;
    h.CC = edtCC->text();
    h.Bcc = edtBCC->text();
    QStringList adjuntos;
    for (int i = 0; i < MAdjuntos->count(); ++i)
        adjuntos << MAdjuntos->item(i)->text();
    QString err;
    bool ok;
    {
        RelojDeArena reloj;
        // The body goes as a list of lines split at '\n'. The hourglass covers only the send.
        ok = mail_.SendMail(h, MemoMsg->toPlainText().split(u'\n'), adjuntos, err);
    }
    // The outcome is kept in ultimoEstado after the dialog closes, besides being shown in a
    // message box.
    ultimoEstado = ok ? QStringLiteral("Mensaje enviado") : QStringLiteral("Error al enviar mensaje: ") + err;
    Dialogos::actual().mensaje(ultimoEstado);
    // A message that did not go stays typed, to be sent again or cancelled.
    if (ok)
        accept();
}

// ----------------------------------------------------------------- mailbox

namespace {
// Column numbers of the header table, in the same order as the labels set in the constructor.
// cIndex holds the server's message index.
enum Columna { cIndex, cSubject, cFrom, cPriority, cDate, cBytes, cRecipients, cCC, cMsgId, cContentType };
}

TFInboxMail::TFInboxMail(Tdm& dm, TdmMail& mail, QWidget* parent) : QDialog(parent), dm_(dm), mail_(mail)
{
    setObjectName(QStringLiteral("FInboxMail"));
    setWindowTitle(QStringLiteral("Correo Electrónico - Bandeja de Entrada  -"));
    // The compose window is created once as a child and reused by "Nuevo".
    FNewMail = new TFNewMail(mail, this);
    auto* capa = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    capa->setMenuBar(menu);
    auto* barra = new QToolBar(this);
    capa->addWidget(barra);
    // Makes a named toolbar action with its hint and connects it to a member function or lambda.
    // It captures barra by reference, so it is only usable inside this constructor.
    auto accion = [&](const char* nombre, const QString& texto, const QString& pista, auto metodo) {
        auto* a = new QAction(texto, this);
        a->setObjectName(QString::fromLatin1(nombre));
        a->setToolTip(pista);
        a->setStatusTip(pista);
        connect(a, &QAction::triggered, this, metodo);
        barra->addAction(a);
        return a;
    };
    auto* CheckMail = accion("CheckMail", QStringLiteral("Consultar"), QStringLiteral("Consultar bandeja de entrada de mensajes"),
                             &TFInboxMail::CheckMailExecute);
    auto* Disconnect = accion("Disconnect", QStringLiteral("Desconectar"), QStringLiteral("Cerrar conexión"),
                              &TFInboxMail::DisconnectExecute);
    auto* Retrieve = accion("Retrieve", QStringLiteral("Leer"), QStringLiteral("Leer Mensaje"), &TFInboxMail::RetrieveExecute);
    auto* Send = accion("Send", QStringLiteral("Nuevo"), QStringLiteral("Nuevo mensaje"), &TFInboxMail::SendExecute);
    accion("ForwardMail", QStringLiteral("Reenviar"), QStringLiteral("Reenviar Mensaje"), &TFInboxMail::ForwardMailExecute);
    accion("Recibir", QStringLiteral("Procesar"), QStringLiteral("Procesar Mensaje"), &TFInboxMail::RecibirExecute);
    auto* Delete = accion("Delete", QStringLiteral("Borrar"), QStringLiteral("Borrar Mensaje"), &TFInboxMail::DeleteExecute);
    // configurar and probar are set by the owner. While empty, these buttons do nothing.
    auto* Setup = accion("Setup", QStringLiteral("Configuración"), QStringLiteral("Configuración"), [this] {
        if (configurar)
            configurar();
    });
    accion("Probar", QStringLiteral("Probar"), QStringLiteral("Probar configuración del Correo Electrónico"), [this] {
        if (probar)
            probar();
    });
    auto* salir = menu->addAction(QStringLiteral("&Salir"));
    connect(salir, &QAction::triggered, this, &QDialog::reject);
    auto* ops = menu->addMenu(QStringLiteral("&Operaciones"));
    ops->addAction(QStringLiteral("C&hequear lista de mensajes"), this, &TFInboxMail::CheckMailExecute);
    ops->addAction(QStringLiteral("O&btener mensaje seleccionado"), this, &TFInboxMail::RetrieveExecute);
    ops->addAction(Delete);
    ops->addAction(QStringLiteral("C&rear Mensaje"), this, &TFInboxMail::SendExecute);
    ops->addAction(QStringLiteral("&Desconectar del servidor"), this, &TFInboxMail::DisconnectExecute);
    menu->addAction(Setup);
    // These pointers are only needed to build the toolbar; the macros mark them as deliberately
    // unused afterwards.
    Q_UNUSED(CheckMail);
    Q_UNUSED(Disconnect);
    Q_UNUSED(Retrieve);
    Q_UNUSED(Send);

    // The table starts empty with ten columns, one per Columna value.
    MailHeaders = new QTableWidget(0, 10, this);
    MailHeaders->setObjectName(QStringLiteral("MailHeaders"));
    MailHeaders->setHorizontalHeaderLabels({QStringLiteral("Nro"), QStringLiteral("Asunto"), QStringLiteral("De"),
                                            QStringLiteral("Prioridad"), QStringLiteral("Fecha"), QStringLiteral("Bytes"),
                                            QStringLiteral("Para"), QStringLiteral("CC"), QStringLiteral("Id del Mensaje"),
                                            QStringLiteral("Tipo de Mensaje")});
    MailHeaders->setSelectionBehavior(QAbstractItemView::SelectRows);
    MailHeaders->setSelectionMode(QAbstractItemView::SingleSelection);
    MailHeaders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Server order first; a click on a title sorts by that column.
    MailHeaders->horizontalHeader()->setSortIndicator(cIndex, Qt::AscendingOrder);
    MailHeaders->setSortingEnabled(true);
    capa->addWidget(MailHeaders, 2);
    // A double click on a row reads that message, the same as "Leer".
    connect(MailHeaders, &QTableWidget::cellDoubleClicked, this, [this] { RetrieveExecute(); });

    auto* cab = new QFormLayout;
    lDe = new QLabel(this);
    lPara = new QLabel(this);
    lCc = new QLabel(this);
    lAsunto = new QLabel(this);
    lFecha = new QLabel(this);
    lPrioridad = new QLabel(this);
    cab->addRow(QStringLiteral("De"), lDe);
    cab->addRow(QStringLiteral("Para"), lPara);
    cab->addRow(QStringLiteral("Cc"), lCc);
    cab->addRow(QStringLiteral("Asunto"), lAsunto);
    cab->addRow(QStringLiteral("Fecha"), lFecha);
    cab->addRow(QStringLiteral("Prioridad"), lPrioridad);
    capa->addLayout(cab);
    // The message body view.
    cuerpo = new QTextBrowser(this);
    cuerpo->setObjectName(QStringLiteral("cuerpo"));
    // Remote images stay off: nothing is fetched from outside.
    cuerpo->setOpenLinks(false);
    cuerpo->setOpenExternalLinks(false);
    // Times New Roman is the default font for body text that sets none of its own.
    QFont times(QStringLiteral("Times New Roman"));
    cuerpo->document()->setDefaultFont(times);
    capa->addWidget(cuerpo, 2);

    // The attachments panel stays hidden until a read message has attachments.
    panelAdjuntos = new QWidget(this);
    auto* pa = new QHBoxLayout(panelAdjuntos);
    Adjuntos = new QTableWidget(0, 3, panelAdjuntos);
    Adjuntos->setObjectName(QStringLiteral("Adjuntos"));
    Adjuntos->setHorizontalHeaderLabels({QStringLiteral("index"), QStringLiteral("Nombre"), QStringLiteral("ContentType")});
    // Hidden column 0 holds the attachment index used by Save and Open; hidden column 2 holds its
    // content type.
    Adjuntos->setColumnHidden(0, true);
    Adjuntos->setColumnHidden(2, true);
    Adjuntos->setSelectionBehavior(QAbstractItemView::SelectRows);
    Adjuntos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Adjuntos->horizontalHeader()->setStretchLastSection(true);
    pa->addWidget(Adjuntos);
    auto* botones = new QVBoxLayout;
    auto* guardar = new QPushButton(QStringLiteral("Guardar Adjunto"), panelAdjuntos);
    guardar->setObjectName(QStringLiteral("SaveAttach"));
    auto* abrir = new QPushButton(QStringLiteral("Abrir adjunto tipo dat txt tif"), panelAdjuntos);
    abrir->setObjectName(QStringLiteral("OpenAttach"));
    botones->addWidget(guardar);
    botones->addWidget(abrir);
    pa->addLayout(botones);
    capa->addWidget(panelAdjuntos, 1);
    panelAdjuntos->hide();
    connect(guardar, &QPushButton::clicked, this, &TFInboxMail::SaveAttachExecute);
    connect(abrir, &QPushButton::clicked, this, &TFInboxMail::OpenAttachExecute);
    // A double click on an attachment opens it, the same as the "Abrir" button.
    connect(Adjuntos, &QTableWidget::cellDoubleClicked, this, [this] { OpenAttachExecute(); });

    estado = new QLabel(this);
    estado->setObjectName(QStringLiteral("estado"));
    // A long status or header is cut (whole in its hint), not widening the
    // window past the screen.
    for (QLabel* l : {estado, lDe, lPara, lCc, lAsunto, lFecha, lPrioridad}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(1);
    }
    capa->addWidget(estado);
    resize(1000, 700);
}

// The label shows the version from textoParaOperador, while the tooltip keeps the raw text.
void TFInboxMail::mostrarEstado(const QString& texto)
{
    // The whole text, operation names and the library's words included,
    // stays at hand in the hint.
    estado->setText(textoParaOperador(texto));
    estado->setToolTip(texto);
}

// Empties the header labels, the body and the attachment list, and hides the attachments panel.
void TFInboxMail::limpiarVista()
{
    for (QLabel* l : {lDe, lPara, lCc, lAsunto, lFecha, lPrioridad})
        l->clear();
    cuerpo->clear();
    Adjuntos->setRowCount(0);
    panelAdjuntos->hide();
}

// Clears any earlier list before showing the window modally, so messages appear only after
// "Consultar".
void TFInboxMail::Abrir()
{
    DisconnectExecute();
    exec();
}

// Returns the server index stored in the selected row, not the row number, because sorting
// reorders rows. It returns -1 when no row is current or the table is empty.
int TFInboxMail::indiceSeleccionado() const
{
    const int fila = MailHeaders->currentRow();
    if (fila < 0 || MailHeaders->rowCount() == 0)
        return -1;
    return MailHeaders->item(fila, cIndex)->data(Qt::DisplayRole).toInt();
}

// Searches linearly for the row holding this server index. If none matches, for example 0 after
// deleting message 1, the selection is left as it is.
void TFInboxMail::seleccionarIndice(int indice)
{
    for (int f = 0; f < MailHeaders->rowCount(); ++f)
        if (MailHeaders->item(f, cIndex)->data(Qt::DisplayRole).toInt() == indice) {
            MailHeaders->selectRow(f);
            return;
        }
}

void TFInboxMail::CheckMailExecute()
{
    RelojDeArena reloj;
    mostrarEstado(QStringLiteral("Consultando bandeja de entrada de correo..."));
    QString err;
    QList<FilaCabecera> lista;
    mail_.GetHeadList(err, lista);
    // Sorting is turned off while filling. With it on, each setItem could move the new row, and
    // the next columns of that message would land in another row.
    MailHeaders->setSortingEnabled(false);
    MailHeaders->setRowCount(0);
    for (const FilaCabecera& c : lista) {
        const int f = MailHeaders->rowCount();
        MailHeaders->insertRow(f);
        // Values go in as DisplayRole variants, so number and date columns sort by value: a Bytes
        // value of 900 sorts before 10000, not after it.
        auto poner = [&](int col, const QVariant& v) {
            auto* item = new QTableWidgetItem;
            item->setData(Qt::DisplayRole, v);
            MailHeaders->setItem(f, col, item);
        };
        poner(cIndex, c.Index);
        poner(cSubject, c.Subject);
        poner(cFrom, c.From);
        poner(cPriority, c.Priority);
        poner(cDate, c.Date);
        poner(cBytes, c.Bytes);
        poner(cRecipients, c.Recipients);
        poner(cCC, c.CC);
        poner(cMsgId, c.MsgId);
        poner(cContentType, c.ContentType);
    }
    MailHeaders->setSortingEnabled(true);
    // The first row is selected so that "Leer" works right after a check.
    if (MailHeaders->rowCount() > 0)
        MailHeaders->selectRow(0);
    // With no error the status shows the message count; otherwise it shows the error, while the
    // table keeps whatever rows lista held.
    mostrarEstado(err.isEmpty() ? QStringLiteral("Total de mensajes en el servidor: ") + QString::number(lista.size())
                                : QStringLiteral("ERROR:") + err);
}

void TFInboxMail::RetrieveExecute()
{
    // The previous message is cleared first, even when nothing is selected.
    limpiarVista();
    const int indice = indiceSeleccionado();
    if (indice < 0)
        return;
    const int f = MailHeaders->currentRow();
    // The header labels come from the table row, not from the fetched message.
    lDe->setText(MailHeaders->item(f, cFrom)->text());
    lPara->setText(MailHeaders->item(f, cRecipients)->text());
    lCc->setText(MailHeaders->item(f, cCC)->text());
    lAsunto->setText(MailHeaders->item(f, cSubject)->text());
    // Only a value stored as a date converts; anything else gives an empty date text.
    lFecha->setText(MailHeaders->item(f, cDate)->data(Qt::DisplayRole).toDateTime().toString(
        QStringLiteral("dd MMM yyyy hh:mm:ss")));
    lPrioridad->setText(MailHeaders->item(f, cPriority)->text());
    QStringList lineas;
    QList<FilaAdjunto> adjuntos;
    QString err;
    bool ok;
    {
        RelojDeArena reloj;
        ok = mail_.GetMail(indice, lineas, adjuntos, err);
    }
    // A failure with the POP3 connection gone clears the list, since its indices may no longer
    // match the server. Any other failure only reports in the status.
    if (!ok && !mail_.conectadoPOP3()) {
        Dialogos::actual().mensaje(
            QStringLiteral("Se perdió la conexión con el servidor. \rConsultar nuevamente la bandeja de entrada"));
        DisconnectExecute();
        return;
    }
    if (!ok) {
        mostrarEstado(QStringLiteral("Error al obtener el mail"));
        return;
    }
    const QString texto = lineas.join(u'\n');
    // The body is also written to cuerpo.html in the program folder. QSaveFile replaces the file
    // only on commit, and if open fails the file is skipped without a message.
    QSaveFile html(dm_.DirEjecutable + QStringLiteral("cuerpo.html"));
    if (html.open(QIODevice::WriteOnly)) {
        html.write(texto.toUtf8());
        html.commit();
    }
    // Text containing "<html" anywhere, in any case, is shown as HTML; anything else is shown as
    // plain text.
    if (texto.contains(QStringLiteral("<html"), Qt::CaseInsensitive))
        cuerpo->setHtml(texto);
    else
        cuerpo->setPlainText(texto);
    Adjuntos->setRowCount(0);
    for (const FilaAdjunto& a : adjuntos) {
        const int r = Adjuntos->rowCount();
        Adjuntos->insertRow(r);
        // The attachment's index goes into hidden column 0 as text; SaveAttachExecute and
        // OpenAttachExecute parse it back.
        Adjuntos->setItem(r, 0, new QTableWidgetItem(QString::number(a.index)));
        Adjuntos->setItem(r, 1, new QTableWidgetItem(a.filename));
        Adjuntos->setItem(r, 2, new QTableWidgetItem(a.ContentType));
    }
    if (Adjuntos->rowCount() > 0) {
        Adjuntos->selectRow(0);
        panelAdjuntos->show();
    }
}

void TFInboxMail::DeleteExecute()
{
    // Nothing happens unless the user answers "Si".
    if (Dialogos::actual().preguntaDestructiva(QStringLiteral("¿Está seguro que desea eliminar este mensaje?"),
                                    Dialogos::Tipo::Confirmacion, Dialogos::BotonSi | Dialogos::BotonNo,
                                    QStringLiteral("Confirmar"))
        != Dialogos::Respuesta::Si)
        return;
    const int indice = indiceSeleccionado();
    if (indice >= 0) {
        RelojDeArena reloj;
        QString err;
        if (mail_.DeleteMail(indice, err)) {
            mostrarEstado(QStringLiteral("Mensaje eliminado"));
            // After a delete the list is fetched again and the previous index is selected:
            // deleting message 5 selects 4. The view is then cleared.
            CheckMailExecute();
            seleccionarIndice(indice - 1);
        } else
            mostrarEstado(QStringLiteral("Error al eliminar el mensaje:") + err);
    }
    limpiarVista();
}

void TFInboxMail::ForwardMailExecute()
{
    const int indice = indiceSeleccionado();
    if (indice < 0)
        return;
    // The address field is prefilled with the account's forward address. A cancelled dialog gives
    // an empty optional and nothing is sent.
    const auto direccion = Dialogos::actual().entrada(QStringLiteral("Reenvío de mensaje"),
                                                      QStringLiteral("Ingrese email del destinatario:"),
                                                      mail_.cuenta.emailFwd);
    if (!direccion)
        return;
    QString err;
    mostrarEstado(mail_.ForwardMail(indice, *direccion, err) ? QStringLiteral("Mensaje re-enviado")
                                                              : QStringLiteral("Error al reenviar: ") + err);
}

void TFInboxMail::RecibirExecute()
{
    const int indice = indiceSeleccionado();
    if (indice < 0)
        return;
    // Processing works only when the mail object is a TSMimeReg; otherwise the action does
    // nothing.
    auto* reg = dynamic_cast<TSMimeReg*>(dm_.correo.get());
    if (!reg)
        return;
    int rc;
    QString err;
    {
        RelojDeArena reloj;
        rc = reg->RecibirMsgIndyToKez(indice, err);
    }
    // RecibirMsgIndyToKez returns -1 for an error, 0 when the message was forwarded and any other
    // value when it was processed.
    if (rc == -1)
        mostrarEstado(QStringLiteral("Error al procesar: ") + err);
    else {
        mostrarEstado(rc == 0 ? QStringLiteral("Mensaje reenviado exitosamente")
                              : QStringLiteral("Mensaje procesado exitosamente"));
        // After a success the list is fetched again and the previous index is selected, as after a
        // delete.
        CheckMailExecute();
        seleccionarIndice(indice - 1);
    }
    limpiarVista();
}

// Clears the table and the view; nothing here talks to the server.
void TFInboxMail::DisconnectExecute()
{
    MailHeaders->setRowCount(0);
    limpiarVista();
}

void TFInboxMail::SendExecute() { FNewMail->Abrir(); }

void TFInboxMail::SaveAttachExecute()
{
    const int indice = indiceSeleccionado();
    const int fila = Adjuntos->currentRow();
    if (indice < 0 || fila < 0)
        return;
    // The proposed file name keeps only the attachment name's file part and puts it in the program
    // folder; the user may choose any other path.
    const QString nombre = Adjuntos->item(fila, 1)->text();
    const QString destino = Dialogos::actual().guardarArchivo(QStringLiteral("Guardar Adjunto"), QStringLiteral("*.*"),
                                                              dm_.DirEjecutable + QFileInfo(nombre).fileName());
    if (destino.isEmpty())
        return;
    QString err;
    // The attachment index is read back from hidden column 0. A failure message does not include
    // err.
    mostrarEstado(mail_.SaveAttachToFile(indice, Adjuntos->item(fila, 0)->text().toInt(), destino, err)
                      ? QStringLiteral("Adjunto guardados en ") + destino
                      : QStringLiteral("Error al guardar adjunto"));
}

void TFInboxMail::OpenAttachExecute()
{
    const int indice = indiceSeleccionado();
    const int fila = Adjuntos->currentRow();
    if (indice < 0 || fila < 0 || Adjuntos->rowCount() == 0)
        return;
    Dialogos& dlg = Dialogos::actual();
    // Names from outside: a plain file name in the program folder, or none.
    const QString nombre = Adjuntos->item(fila, 1)->text();
    // base keeps only the file-name part. destino always lies in the program folder.
    const QString base = QFileInfo(nombre).fileName();
    const QString destino = dm_.DirEjecutable + base;
    if (!destino.contains(QStringLiteral(".dat")) && !destino.contains(QStringLiteral(".txt"))
        && !destino.contains(QStringLiteral(".tif"))) {
        dlg.mensaje(QStringLiteral("Desde esta aplicación, solo se pueden visualizar \radjuntos de tipo .dat .txt .tif"));
        return;
    }
    // A name with path parts is rejected: "../x.txt" gives base "x.txt", which differs from the
    // name. An empty name or ".." is rejected too.
    if (base != nombre || base.isEmpty() || base == QLatin1String("..")) {
        dlg.mensaje(QStringLiteral("El nombre del adjunto no es un nombre de archivo válido"));
        return;
    }
    QString err;
    {
        RelojDeArena reloj;
        if (!mail_.SaveAttachToFile(indice, Adjuntos->item(fila, 0)->text().toInt(), destino, err)) {
            dlg.mensaje(QStringLiteral("Error al recuperar y guardar el adjunto"));
            return;
        }
    }
    // The last suffix of the saved file decides how it is shown. For example "a.txt.exe" has
    // suffix "exe" and falls to the final message.
    const QString ext = QStringLiteral(".") + QFileInfo(destino).suffix();
    const qint64 tam = QFileInfo(destino).size();
    if (ext == QLatin1String(".dat") || ext == QLatin1String(".txt")) {
        // Text attachments under 46080 bytes (45 KiB) open with the system's associated program.
        if (tam < 46080)
            dlg.abrirConAsociado(destino);
        else
            dlg.mensaje(QStringLiteral("El adjunto es demasiado grande para el Bloc de notas"));
    } else if (ext == QLatin1String(".tif")) {
        // Images under 10485760 bytes (10 MiB) go to verImagen. If it is unset, nothing is shown.
        if (tam < 10485760) {
            if (verImagen)
                verImagen(destino);
        } else
            dlg.mensaje(QStringLiteral("La imagen tiene un tamaño demasiado grande"));
    } else
        dlg.mensaje(QStringLiteral("Desde esta aplicación, solo se pueden visualizar \radjuntos con extensión .dat .txt .tif"));
}

}  // namespace kez
