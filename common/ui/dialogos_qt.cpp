#include "common/ui/dialogos_qt.h"

#include "common/detalle_tecnico.h"
#include "common/espera.h"

#include <QAbstractButton>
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
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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

DialogosQt::TextoCaja DialogosQt::partirTexto(const QString& texto, int filas, int columnas)
{
    filas = std::max(filas, 3);
    columnas = std::max(columnas, 20);
    const QString completo = enPantalla(texto);
    const QString tecnico = prefijoDetalleTecnico();
    bool omitido = false, recortado = false;
    QStringList visibles;
    qsizetype usadas = 0;  // rows of the box, once it wraps the lines
    qsizetype desde = 0;
    while (desde <= completo.size()) {
        qsizetype fin = completo.indexOf(u'\n', desde);
        if (fin < 0)
            fin = completo.size();
        if (usadas == filas) {
            recortado = true;
            break;
        }
        // Only what can still be shown is looked at: a reason of megabytes
        // costs no more than a short one.
        const qsizetype cabe = qsizetype(columnas) * (filas - usadas) + 1;
        QString linea = completo.mid(desde, std::min(fin - desde, cabe + 64));
        recortado = recortado || fin - desde > cabe + 64;
        desde = fin + 1;
        if (linea.startsWith(tecnico)) {
            omitido = true;
            continue;
        }
        const qsizetype antes = linea.size();
        linea = sinNombresDeOperacion(linea);
        omitido = omitido || linea.size() != antes;
        // The box wraps the line at blanks; a word wider than the box would
        // widen it past the screen, so it is broken here.
        QString partida;
        qsizetype palabra = 0;
        for (const QChar c : std::as_const(linea)) {
            palabra = c.isSpace() ? 0 : palabra + 1;
            if (palabra > columnas) {
                partida += u'\n';
                palabra = 1;
            }
            partida += c;
        }
        qsizetype filasLinea = 0;
        for (const QString& trozo : partida.split(u'\n'))
            filasLinea += std::max<qsizetype>(1, (trozo.size() + columnas - 1) / columnas);
        const qsizetype quedan = filas - usadas;
        if (filasLinea > quedan) {
            // What fits, cut at a blank when there is one near the end.
            qsizetype corte = quedan * columnas;
            const qsizetype blanco = partida.lastIndexOf(u' ', corte);
            if (blanco > corte - columnas)
                corte = blanco;
            partida.truncate(corte);
            filasLinea = quedan;
            recortado = true;
        }
        visibles << partida;
        usadas += filasLinea;
        if (recortado)
            break;
    }
    // Trailing blank rows say nothing.
    while (!visibles.isEmpty() && visibles.last().trimmed().isEmpty())
        visibles.removeLast();
    TextoCaja r;
    r.visible = visibles.join(u'\n');
    // Nothing but technical words: the box says at least that much.
    if (r.visible.trimmed().isEmpty() && !completo.trimmed().isEmpty())
        return {completo.left(columnas).trimmed() + QStringLiteral("\n[...]"), completo};
    if (recortado)
        r.visible += QStringLiteral("\n[...]");
    if (omitido || recortado)
        r.detalle = completo;
    return r;
}

void DialogosQt::prepararCaja(QMessageBox& caja, const QString& texto) const
{
    // The box takes the focus once it shows, also with no window of the
    // program on screen yet (the start-up errors): Enter closes it.
    caja.setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, &caja, [&caja] {
        caja.raise();
        caja.activateWindow();
        QAbstractButton* b = caja.defaultButton();
        if (!b)
            b = caja.escapeButton();
        if (b)
            b->setFocus();
    });
    const QWidget* p = padre();
    QScreen* pantalla = p && p->screen() ? p->screen() : QGuiApplication::primaryScreen();
    const QSize disponible = pantalla ? pantalla->availableSize() : QSize(1280, 800);
    const QFontMetrics fm(caja.font());
    // QMessageBox wraps its text at min(screen width - 480, 1000) pixels and
    // grows as tall as the text: rows shorter than that, and no more rows
    // than fill half the screen, keep the box and its open detail on it.
    const int anchoTexto = std::clamp(disponible.width() - 480, 200, 1000) * 4 / 5;
    const int anchoLetra = std::max(1, fm.horizontalAdvance(QStringLiteral("Mm")) / 2);
    const int filas = std::min(30, disponible.height() * 2 / 5 / std::max(1, fm.lineSpacing()));
    const int columnas = std::min(100, anchoTexto / anchoLetra);
    const TextoCaja t = partirTexto(texto, filas, columnas);
    caja.setText(t.visible);
    caja.setTextFormat(Qt::PlainText);
    if (!t.detalle.isEmpty())
        caja.setDetailedText(t.detalle);
}

void DialogosQt::mensaje(const QString& texto, Tipo tipo, const QString& titulo)
{
    QMessageBox caja(icono(tipo), titulo.isEmpty() ? tituloDe(tipo) : titulo, QString(), QMessageBox::Ok,
                     padre());
    prepararCaja(caja, texto);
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
    QMessageBox caja(icono(tipo), titulo.isEmpty() ? tituloDe(tipo) : titulo, QString(), b, padre());
    prepararCaja(caja, texto);
    if (noPorDefecto && (botones & BotonNo))
        caja.setDefaultButton(QMessageBox::No);
    switch (caja.exec()) {
    case QMessageBox::Yes: return Respuesta::Si;
    case QMessageBox::No: return Respuesta::No;
    case QMessageBox::Ok: return Respuesta::Ok;
    default: return Respuesta::Cancelar;
    }
}

int DialogosQt::eleccion(const QString& texto, Tipo tipo, const QStringList& opciones, const QString& titulo)
{
    QMessageBox caja(icono(tipo), titulo.isEmpty() ? tituloDe(tipo) : titulo, QString(), QMessageBox::NoButton,
                     padre());
    prepararCaja(caja, texto);
    QList<QAbstractButton*> botones;
    for (const QString& o : opciones)
        botones << caja.addButton(o, QMessageBox::AcceptRole);
    caja.setEscapeButton(caja.addButton(QMessageBox::Cancel));
    caja.exec();
    return int(botones.indexOf(caja.clickedButton()));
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
