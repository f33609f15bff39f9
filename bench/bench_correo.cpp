// Figures of the mail exchange on the loopback mail servers of the tests:
//   kez-bench-correo [waiting answers, default 1000]
// 1. A reception pass (own account) over the waiting answers, each a
//    resp.dat and a 200 KB resp.tif: answers per second, and the longest
//    gap between ticks of a 10 ms timer meanwhile (goal: under 50 ms).
// 2. A message with a 50 MB attachment received and saved: growth of the
//    resident memory, its real peak sampled while the message is received
//    (goal: under 100 MB).
// 3. An official request with a 2 MB card and 1 MB of documents: time to
//    hand-over ("&Enviar" until the server took it), and its ratio to
//    curl --upload-file of the same message to the same server.
// Every figure is printed with its goal; the exit code is 1 when one is missed.
// Times are wall-clock: they include the servers' work.
#include "bench/metas.h"
#include "exchange/datos_salida.h"
#include "oficina_prueba.h"
#include "servidores_correo.h"
#include "tests/exchange/ayudas_intercambio.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

using namespace kez;
using namespace kez::prueba;
using namespace kez::bench;

namespace {

QByteArray azar(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(7);
    for (qsizetype i = 0; i + 4 <= n; i += 4) {
        const quint32 v = g.generate();
        memcpy(b.data() + i, &v, 4);
    }
    return b;
}

// kB of /proc/self/status.
qint64 estado(const char* clave)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(clave))
            return l.mid(qstrlen(clave)).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool falla(const char* que)
{
    std::fprintf(stderr, "kez-bench-correo: %s\n", que);
    return false;
}

bool pasada(Metas& m, Oficina& of, ServidoresCorreo& srv, int n)
{
    Tdm& dm = of.dm();
    for (int p = 1; p <= n; ++p) {
        if (!of.almacen.insertarPedidoCompleto())
            return falla("pedido");
        dm.PostAutorizado = true;
        if (!dm.ped->post())
            return falla("post");
        dm.PostAutorizado = false;
    }
    ejecutarSql(dm, QStringLiteral("UPDATE ped SET C_REG = 12, M_ENVIADO = 1, C_EST = 'E'"));
    dm.ped->refrescar();
    const QByteArray tif = QByteArray("II*\0", 4) + azar(200 * 1024 - 4);
    QElapsedTimer t;
    t.start();
    for (int p = 1; p <= n; ++p) {
        const QByteArray dat = "[DATA]\r\nc_ped=" + QByteArray::number(p) + "\r\nc_reg=12\r\nn_expe="
                               + QByteArray::number(1000 + p) + "\r\n";
        if (!srv.entregar(QStringLiteral("oficina"),
                          mensajeConAdjuntos(QStringLiteral("CONTESTACION"),
                                             {{QStringLiteral("resp.dat"), dat}, {QStringLiteral("resp.tif"), tif}})))
            return falla("entrega");
    }
    m.dato("contestaciones entregadas al servidor (s)", t.elapsed() / 1000.0, "s");

    QElapsedTimer entreTics;
    qint64 mayor = 0;
    QTimer tic;
    tic.setInterval(10);
    QObject::connect(&tic, &QTimer::timeout, [&] {
        mayor = std::max(mayor, entreTics.restart());
    });
    t.restart();
    entreTics.start();
    tic.start();
    dm.RecibirCorreo();
    tic.stop();
    const double s = t.elapsed() / 1000.0;
    mayor = std::max(mayor, entreTics.elapsed());
    QSqlQuery q(dm.db());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM ped WHERE C_EST = 'C'"));
    const int contestados = q.next() ? q.value(0).toInt() : -1;
    m.exigir("1. pasada de recepción: cada contestación aplicada", contestados == n);
    m.mayor("1. pasada de recepción: contestaciones por segundo", contestados / s, 10, "/s");
    m.menor("1. pasada de recepción: hueco más largo entre tics de 10 ms", double(mayor), 50, "ms");
    return contestados == n;
}

bool adjuntoGrande(Metas& m, Oficina& of, ServidoresCorreo& srv)
{
    srv.vaciar(QStringLiteral("oficina"));
    QByteArray hash;
    {
        const QByteArray grande = azar(50 * 1024 * 1024);
        hash = QCryptographicHash::hash(grande, QCryptographicHash::Sha256);
        if (!srv.entregar(QStringLiteral("oficina"),
                          mensajeConAdjuntos(QStringLiteral("Adjunto grande"), {{QStringLiteral("grande.bin"), grande}})))
            return falla("entrega grande");
    }
    malloc_trim(0);
    QTemporaryDir dir;
    const qint64 antes = estado("VmRSS:");
    // The peak of this step, sampled while it runs: the process's own
    // high-water mark still holds the message built above.
    std::atomic<bool> midiendo = true;
    std::atomic<qint64> pico = antes;
    std::thread muestreo([&] {
        while (midiendo) {
            pico = std::max<qint64>(pico, estado("VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QElapsedTimer t;
    t.start();
    QString err;
    int n = 0;
    const bool recibido =
        of.mail->GetTotMsgInbox(n, err) && n == 1 && of.mail->SaveAllAttachToPath(1, dir.path() + u'/', err);
    midiendo = false;
    muestreo.join();
    if (!recibido)
        return falla(qPrintable(QStringLiteral("adjunto grande: ") + err));
    const double s = t.elapsed() / 1000.0;
    of.mail->desconectarPOP3();
    QFile guardado(dir.filePath(QStringLiteral("grande.bin")));
    guardado.open(QIODevice::ReadOnly);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&guardado);
    m.exigir("2. adjunto de 50 MB: guardado con los mismos bytes", h.result() == hash);
    m.menor("2. adjunto de 50 MB: recibido y guardado", s * 1000, 20000, "ms");
    m.dato("2. adjunto de 50 MB: memoria residente antes", antes / 1024.0, "MB");
    m.menorSinReloj("2. adjunto de 50 MB: crecimiento hasta el pico real de la recepción", (pico - antes) / 1024.0,
                    100, "MB");
    return h.result() == hash;
}

bool envio(Metas& m, Oficina& of, ServidoresCorreo& srv)
{
    Tdm& dm = of.dm();
    for (const char* u : {"oficina", "central"})
        srv.vaciar(QString::fromLatin1(u));
    // The bytes travel as they are; the card rules are not what is measured.
    dm.reglasImagen = {[](const QString&) { return true; }, [](const QString&) { return true; }};
    if (!of.almacen.insertarPedidoCompleto())
        return falla("pedido");
    dm.PostAutorizado = true;
    if (!dm.ped->post())
        return falla("post");
    dm.PostAutorizado = false;
    escribirArchivo(of.almacen.ruta(dm.ArchivoHuella()), QByteArray("II*\0", 4) + azar(2 * 1024 * 1024 - 4));
    escribirArchivo(of.almacen.ruta(dm.ArchivoDocumentos()), QByteArray("II*\0", 4) + azar(1024 * 1024 - 4));
    QElapsedTimer t;
    t.start();
    EnviarPedido(dm);
    const double nuestro = t.elapsed() / 1000.0;
    if (!of.dialogos().textos().isEmpty())
        return falla(qPrintable(of.dialogos().textos().join(u'\n')));
    if (!srv.esperar(QStringLiteral("central"), 1))
        return falla("no llegó");
    const QByteArray recibido = srv.buzon(QStringLiteral("central")).first();
    // The message as handed over: without the headers the servers added.
    QByteArray mensaje = recibido;
    while (mensaje.startsWith("Return-Path:") || mensaje.startsWith("Delivered-To:")
           || mensaje.startsWith("Received:")) {
        qsizetype fin = mensaje.indexOf("\r\n");
        while (fin >= 0 && fin + 2 < mensaje.size() && (mensaje[fin + 2] == ' ' || mensaje[fin + 2] == '\t'))
            fin = mensaje.indexOf("\r\n", fin + 2);
        mensaje.remove(0, fin + 2);
    }
    QTemporaryDir dir;
    const QString archivo = dir.filePath(QStringLiteral("pedido.eml"));
    escribirArchivo(archivo, mensaje);
    QList<double> curl;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        QElapsedTimer c;
        c.start();
        p.start(QStringLiteral("curl"),
                {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                 QStringLiteral("smtp://127.0.0.1:%1").arg(srv.smtp), QStringLiteral("--mail-from"),
                 QStringLiteral("oficina@kez.test"), QStringLiteral("--mail-rcpt"), QStringLiteral("central@kez.test"),
                 QStringLiteral("--upload-file"), archivo});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return falla(p.readAllStandardError().constData());
        curl << c.elapsed() / 1000.0;
    }
    std::sort(curl.begin(), curl.end());
    m.dato("3. pedido oficial (ficha de 2 MB, documentos de 1 MB): mensaje", mensaje.size() / 1048576.0, "MB");
    m.menor("3. pedido oficial: entrega al servidor", nuestro * 1000, 5000, "ms");
    m.dato("3. curl --upload-file del mismo mensaje, mediana de 3", curl[1] * 1000, "ms");
    m.menorSinReloj("3. entrega / curl", nuestro / curl[1], 3, "veces");
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    ServidoresCorreo srv(true);
    if (!srv.listo()) {
        falla(qPrintable(srv.error()));
        return 1;
    }
    Oficina of;
    if (!of.crear()) {
        falla("almacén");
        return 1;
    }
    of.configurar(srv, {{"correoMaxMB", "100"}});
    Metas m;
    m.exigir("pasada de recepción completa", pasada(m, of, srv, n));
    m.exigir("adjunto grande recibido", adjuntoGrande(m, of, srv));
    m.exigir("pedido entregado", envio(m, of, srv));
    m.dato("memoria residente máxima de toda la corrida (incluye el mensaje armado por el banco)",
           picoMemoriaMb(), "MB");
    return m.salida();
}
