#include "biometrics/lector/finger_scan.h"

#include "biometrics/imagen_gris.h"
#include "biometrics/lector/fuente_libfprint.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace kez {

QString textoEstadoLector(int codigo)
{
    switch (codigo) {
    case -1: return QStringLiteral("Failed");
    case -2: return QStringLiteral("Out of memory");
    case -3: return QStringLiteral("Not initialized");
    case -4: return QStringLiteral("Argument null");
    case -5: return QStringLiteral("Invalid argument");
    case -10: return QStringLiteral("Invalid parameter");
    case -11: return QStringLiteral("Parameter is read only");
    case -100: return QStringLiteral("Not capturing");
    case -101: return QStringLiteral("Already capturing");
    default: break;
    }
    return codigo < 0 ? QString::number(codigo) : QString();
}

QString mensajeErrorLector(int codigo, const QString& descripcion)
{
    return QStringLiteral("ScanMan error:\r\tCode = %1\r\tDescription = %2").arg(codigo).arg(descripcion);
}

namespace {

// p / q rounded to the nearest whole number, halves to the even one
// (p >= 0, q > 0): exact, where a floating factor would decide halves by
// its own representation error.
qint64 dividirRedondeando(qint64 p, qint64 q)
{
    qint64 c = p / q;
    const qint64 r = p % q;
    if (2 * r > q || (2 * r == q && (c & 1)))
        ++c;
    return c;
}

}  // namespace

wsq::Image reescalarA500(const ImagenLector& imagen, int resolucion)
{
    if (resolucion <= 0)
        resolucion = 500;
    wsq::Image salida;
    const int w = imagen.ancho, h = imagen.alto;
    if (w <= 0 || h <= 0 || imagen.pixeles.size() < qsizetype(w) * h)
        return salida;
    const qint64 alto = std::max<qint64>(1, dividirRedondeando(qint64(h) * 500, resolucion));
    qint64 ancho = std::max<qint64>(1, dividirRedondeando(qint64(w) * 500, resolucion));
    ancho = (ancho + 3) / 4 * 4;
    if (ancho * alto > wsq::kMaxPixels)
        return salida;
    salida.width = int(ancho);
    salida.height = int(alto);
    salida.pixels.resize(std::size_t(ancho * alto));
    std::vector<int> columna(static_cast<std::size_t>(ancho));
    for (qint64 x = 0; x < ancho; ++x)
        columna[std::size_t(x)] = int(std::min<qint64>(dividirRedondeando(x * resolucion, 500), w - 1));
    const auto* origen = reinterpret_cast<const std::uint8_t*>(imagen.pixeles.constData());
    for (qint64 y = 0; y < alto; ++y) {
        const qint64 fy = std::min<qint64>(dividirRedondeando(y * resolucion, 500), h - 1);
        const std::uint8_t* fila = origen + fy * w;
        std::uint8_t* destino = salida.pixels.data() + y * ancho;
        for (qint64 x = 0; x < ancho; ++x)
            destino[x] = fila[columna[std::size_t(x)]];
    }
    return salida;
}

QMap<QString, QString> leerScannerConfig(const QString& archivo)
{
    QMap<QString, QString> valores;
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return valores;
    // A configuration line is short; anything longer is not one of ours.
    while (!f.atEnd()) {
        const QString linea = QString::fromLocal8Bit(f.readLine(4096)).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        const auto igual = linea.indexOf(QLatin1Char('='));
        if (igual <= 0)
            continue;
        valores.insert(linea.left(igual), linea.mid(igual + 1));
    }
    return valores;
}

void voltearHuella(wsq::Image& img, bool horizontal, bool vertical)
{
    const std::size_t w = std::size_t(img.width), h = std::size_t(img.height);
    if (img.pixels.size() < w * h)
        return;
    if (horizontal)
        for (std::size_t y = 0; y < h; ++y)
            std::reverse(img.pixels.begin() + std::ptrdiff_t(y * w), img.pixels.begin() + std::ptrdiff_t((y + 1) * w));
    if (vertical)
        for (std::size_t y = 0; y < h / 2; ++y)
            std::swap_ranges(img.pixels.begin() + std::ptrdiff_t(y * w), img.pixels.begin() + std::ptrdiff_t((y + 1) * w),
                             img.pixels.begin() + std::ptrdiff_t((h - 1 - y) * w));
}

TFingerScan::TFingerScan(const QString& carpeta, std::unique_ptr<FuenteLector> fuente, QObject* parent)
    : QObject(parent), fuente_(std::move(fuente))
{
    CaptureEnabled = false;
    if (!fuente_)
        fuente_ = std::make_unique<FuenteLibfprint>();
    ScannerConfig = leerScannerConfig(QDir(carpeta).filePath(QStringLiteral("ScannerConfig.CFG")));
    connect(fuente_.get(), &FuenteLector::imagen, this, [this](const ImagenLector& img) {
        const QString e = procesar(img);
        if (!e.isEmpty())
            Q_EMIT error(e);
    });
    connect(fuente_.get(), &FuenteLector::lectorActivo, this, [this](const QString& id) { ScannerId = id; });
    connect(fuente_.get(), &FuenteLector::estadoCambiado, this, [this] { Q_EMIT estadoCambiado(Estado()); });
    connect(fuente_.get(), &FuenteLector::reintento, this, [this](const QString& p) {
        // Only the window that asked for a finger hears about it.
        if (CaptureEnabled)
            Q_EMIT pista(p);
    });
    connect(fuente_.get(), &FuenteLector::error, this, [this](const QString& m) { Q_EMIT error(m); });
    fuente_->iniciar();
}

TFingerScan::~TFingerScan()
{
    BeforeScan = nullptr;
    AfterScan = nullptr;
    CaptureEnabled = false;
    if (fuente_) {
        disconnect(fuente_.get(), nullptr, this, nullptr);
        fuente_->detener();
    }
}

void TFingerScan::Conectar(BeforeScanFn antes, AfterScanFn despues)
{
    BeforeScan = std::move(antes);
    AfterScan = std::move(despues);
    CaptureEnabled = true;
}

void TFingerScan::Desconectar()
{
    CaptureEnabled = false;
    BeforeScan = nullptr;
    AfterScan = nullptr;
}

bool TFingerScan::Disponible() const { return fuente_ && !fuente_->lectores().isEmpty(); }

QString TFingerScan::Estado() const
{
    const QStringList ids = fuente_ ? fuente_->lectores() : QStringList();
    const QString averia = fuente_ ? fuente_->averia() : QString();
    if (ids.isEmpty() && !averia.isEmpty())
        return QStringLiteral("El lector de huellas no está disponible: %1.").arg(averia);
    if (ids.isEmpty())
        return QStringLiteral("No hay ningún lector de huellas conectado: la captura en vivo no está disponible.");
    return QStringLiteral("Lector de huellas listo: %1").arg(ids.join(QStringLiteral(", ")));
}

QString TFingerScan::procesar(const ImagenLector& imagen)
{
    if (!CaptureEnabled)
        return {};
    ScannerId = imagen.lector;
    Resolution = imagen.resolucion;
    // The override is looked up as the list's values are: letter case aside.
    for (auto it = ScannerConfig.cbegin(); it != ScannerConfig.cend(); ++it) {
        if (it.key().compare(imagen.lector, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int valor = it.value().trimmed().toInt(&ok);
        // A resolution of 0 or less cannot scale anything: the reader's stands.
        if (ok && valor > 0)
            Resolution = valor;
        break;
    }
    // libfprint's readers are 500 dpi unless they say otherwise.
    if (Resolution <= 0)
        Resolution = 500;
    if (!BeforeScan)
        return QString::fromLatin1(kBeforeScanSinAsignar);
    std::unique_ptr<QIODevice> flujo = BeforeScan();
    if (!flujo)
        return {};
    const wsq::Image salida = reescalarA500(imagen, Resolution);
    if (salida.width == 0)
        return QStringLiteral("Imagen del lector inválida (%1 x %2 a %3 ppp)")
            .arg(imagen.ancho)
            .arg(imagen.alto)
            .arg(Resolution);
    if (!flujo->isOpen() && !flujo->open(QIODevice::ReadWrite))
        return QStringLiteral("No se pudo abrir el destino de la imagen capturada");
    flujo->write(escribirBmpGris(salida));
    if (!AfterScan)
        return QString::fromLatin1(kAfterScanSinAsignar);
    // The handler may detach the window: keep it alive while it runs.
    const AfterScanFn despues = AfterScan;
    despues(std::move(flujo));
    return {};
}

}  // namespace kez
