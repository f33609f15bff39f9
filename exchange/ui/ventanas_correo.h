#pragma once
#include "exchange/tdmmail.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QWidget;

namespace kez {

class Tdm;
class TSMime;

// "Configuración de cuenta de correo".
class TFConfigMail : public QDialog {
    Q_OBJECT
public:
    TFConfigMail(Tdm& dm, TdmMail& mail, QWidget* parent = nullptr);
    // Loads the controls, shows the window modally, saves on "&Aceptar".
    void Abrir();
    void chkbOutlookClick();
    void Guardar();

    QCheckBox* chkbOutlook;
    QLabel* aviso;
    QTabWidget* paginas;
    QLineEdit *POPServer, *POPPort, *Account, *Password, *Email, *SMTPServer, *SMTPPort, *edEmailForward;
    QComboBox *POPTls, *SMTPTls, *IMAPTls;
    QCheckBox* SMTPAuth;
    QLineEdit *IMAPServer, *IMAPPort, *IMAPAccount, *ArchivoCA, *MaxMB;

private:
    Tdm& dm_;
    TdmMail& mail_;
};

// "Chequeo de correo electrónico": connects to POP3 and sends the test
// message to the office itself.
class TFMailCheck : public QDialog {
    Q_OBJECT
public:
    TFMailCheck(TdmMail& mail, QWidget* parent = nullptr);
    void Chequear();
    QPlainTextEdit* MChequeo;

private:
    TdmMail& mail_;
};

// The test message of the mail test and the configuration.
bool EnviarMensajePrueba(TdmMail& mail, QString& err);

// "Nuevo mensaje".
class TFNewMail : public QDialog {
    Q_OBJECT
public:
    TFNewMail(TdmMail& mail, QWidget* parent = nullptr);
    void Abrir();
    void btnAttachmentClick();
    void bbtnOkClick();
    QLineEdit *edtTo, *edtSubject, *edtCC, *edtBCC;
    QPlainTextEdit* MemoMsg;
    QListWidget* MAdjuntos;
    QString ultimoEstado;

private:
    TdmMail& mail_;
};

// "Correo Electrónico - Bandeja de Entrada  -".
class TFInboxMail : public QDialog {
    Q_OBJECT
public:
    TFInboxMail(Tdm& dm, TdmMail& mail, QWidget* parent = nullptr);
    // The program's own image viewer, for ".tif" attachments.
    std::function<void(const QString&)> verImagen;
    std::function<void()> configurar;   // "Configuración"
    std::function<void()> probar;       // the mail test

    void Abrir();
    void CheckMailExecute();
    void RetrieveExecute();
    void DeleteExecute();
    void ForwardMailExecute();
    void RecibirExecute();
    void DisconnectExecute();
    void SendExecute();
    void SaveAttachExecute();
    void OpenAttachExecute();

    QTableWidget* MailHeaders;
    QTableWidget* Adjuntos;
    QWidget* panelAdjuntos;
    QTextBrowser* cuerpo;
    QLabel *lDe, *lPara, *lCc, *lAsunto, *lFecha, *lPrioridad;
    QLabel* estado;
    TFNewMail* FNewMail;

private:
    void mostrarEstado(const QString& texto);
    void limpiarVista();
    int indiceSeleccionado() const;
    void seleccionarIndice(int indice);
    Tdm& dm_;
    TdmMail& mail_;
};

}  // namespace kez
