#include "common/ui/dialogos_qt.h"

#include "common/espera.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QUrl>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kez {

namespace {

QMessageBox::Icon icono(Dialogos::Tipo tipo)
{
    switch (tipo) {
    case Dialogos::Tipo::Advertencia: return QMessageBox::Warning;
    case Dialogos::Tipo::Error: return QMessageBox::Critical;
    case Dialogos::Tipo::Confirmacion: return QMessageBox::Question;
    case Dialogos::Tipo::Informacion:
    case Dialogos::Tipo::Consejo: return QMessageBox::Information;
    case Dialogos::Tipo::Simple: break;
    }
    return QMessageBox::NoIcon;
}

// The re-index and other progress windows: always on top, no border icons.
class VentanaProgreso : public Progreso {
public:
    VentanaProgreso(const QString& titulo, const QString& etiqueta, QWidget* padre)
    {
        ventana_ = new QDialog(padre, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                          | Qt::WindowStaysOnTopHint);
        ventana_->setWindowTitle(titulo);
        ventana_->setModal(false);
        auto* capa = new QVBoxLayout(ventana_);
        if (!etiqueta.isEmpty())
            capa->addWidget(new QLabel(etiqueta, ventana_));
        barra_ = new QProgressBar(ventana_);
        barra_->setRange(0, 100);
        barra_->setValue(0);
        barra_->setMinimumWidth(320);
        capa->addWidget(barra_);
        ventana_->show();
        PasoOcupado paso;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~VentanaProgreso() override { delete ventana_; }
    void avanzar(int porcentaje) override
    {
        barra_->setValue(porcentaje);
        ventana_->repaint();
        PasoOcupado paso;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QDialog* ventana_;
    QProgressBar* barra_;
};

}  // namespace

namespace {

// Qt's Spanish says "fichero"; the office says "archivo". Asked before Qt's
// own translation, it gives that one's text in the office's words.
class PalabrasDeLaOficina : public QTranslator {
public:
    explicit PalabrasDeLaOficina(QTranslator* qt) : QTranslator(qt), qt_(qt) {}

    QString translate(const char* contexto, const char* fuente, const char* desambiguacion,
                      int n) const override
    {
        QString t = qt_->translate(contexto, fuente, desambiguacion, n);
        static const QRegularExpression fichero(QStringLiteral("\\b([Ff])ichero(s?)\\b"));
        for (auto m = fichero.match(t); m.hasMatch(); m = fichero.match(t))
            t.replace(m.capturedStart(), m.capturedLength(),
                      (m.captured(1) == u"F" ? QStringLiteral("Archivo") : QStringLiteral("archivo"))
                          + m.captured(2));
        return t;
    }
    bool isEmpty() const override { return false; }

private:
    QTranslator* qt_;
};

}  // namespace

bool instalarTraduccionEspanol(QTranslator& traductor)
{
    if (!traductor.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (!QCoreApplication::installTranslator(&traductor))
        return false;
    // Installed last, asked first; it goes with Qt's translation.
    return QCoreApplication::installTranslator(new PalabrasDeLaOficina(&traductor));
}

QString DialogosQt::enPantalla(const QString& texto)
{
    QString r = texto;
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.replace(u'\r', u'\n');
    return r;
}

QWidget* DialogosQt::padre() const
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    if (QWidget* w = QApplication::activeWindow())
        return w;
    return principal_;
}

void DialogosQt::mensaje(const QString& texto, Tipo tipo, const QString& titulo)
{
    QMessageBox caja(icono(tipo), titulo.isEmpty() ? tituloDe(tipo) : titulo, enPantalla(texto),
                     QMessageBox::Ok, padre());
    caja.exec();
}

Dialogos::Respuesta DialogosQt::pregunta(const QString& texto, Tipo tipo, int botones,
                                         const QString& titulo)
{
    return preguntar(texto, tipo, botones, titulo, false);
}

Dialogos::Respuesta DialogosQt::preguntaDestructiva(const QString& texto, Tipo tipo, int botones,
                                                    const QString& titulo)
{
    return preguntar(texto, tipo, botones, titulo, true);
}

Dialogos::Respuesta DialogosQt::preguntar(const QString& texto, Tipo tipo, int botones, const QString& titulo,
                                          bool noPorDefecto)
{
    QMessageBox::StandardButtons b;
    if (botones & BotonOk)
        b |= QMessageBox::Ok;
    if (botones & BotonCancelar)
        b |= QMessageBox::Cancel;
    if (botones & BotonSi)
        b |= QMessageBox::Yes;
    if (botones & BotonNo)
        b |= QMessageBox::No;
    QMessageBox caja(icono(tipo), titulo.isEmpty() ? tituloDe(tipo) : titulo, enPantalla(texto), b,
                     padre());
    if (noPorDefecto && (botones & BotonNo))
        caja.setDefaultButton(QMessageBox::No);
    switch (caja.exec()) {
    case QMessageBox::Yes: return Respuesta::Si;
    case QMessageBox::No: return Respuesta::No;
    case QMessageBox::Ok: return Respuesta::Ok;
    default: return Respuesta::Cancelar;
    }
}

std::optional<QString> DialogosQt::entrada(const QString& titulo, const QString& etiqueta,
                                           const QString& valor)
{
    bool ok = false;
    const QString r = QInputDialog::getText(padre(), titulo, etiqueta, QLineEdit::Normal, valor, &ok);
    if (!ok)
        return std::nullopt;
    return r;
}

QString DialogosQt::abrirArchivo(const QString& titulo, const QString& filtro, const QString& carpeta)
{
    return QFileDialog::getOpenFileName(padre(), titulo, carpeta, filtro);
}

QString DialogosQt::guardarArchivo(const QString& titulo, const QString& filtro,
                                   const QString& carpeta)
{
    return QFileDialog::getSaveFileName(padre(), titulo, carpeta, filtro);
}

void DialogosQt::relojArena(bool activar)
{
    if (activar)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void DialogosQt::pitido() { QApplication::beep(); }

void DialogosQt::procesarPintado()
{
    // Timers that start work wait for the step to end.
    PasoOcupado paso;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DialogosQt::terminarAplicacion()
{
    terminar_ = true;
    // Ends the message loop as soon as it runs (Application.Terminate).
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

std::unique_ptr<Progreso> DialogosQt::progreso(const QString& titulo, const QString& etiqueta)
{
    return std::make_unique<VentanaProgreso>(titulo, etiqueta, padre());
}

void DialogosQt::abrirConAsociado(const QString& ruta)
{
    const QUrl url = ruta.contains(QStringLiteral("://")) ? QUrl(ruta) : QUrl::fromLocalFile(ruta);
    QDesktopServices::openUrl(url);
}

}  // namespace kez
