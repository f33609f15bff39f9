/*
 * Applies the central unit's answers, received as working files (a data file and sometimes an
 * image), to a request in the official table (dm.ped) or the personal table (dm.pedp). Each public
 * handler takes the same path. It reads the data file and finds the request by number and office
 * code. It edits and posts the request, with dm.PostAutorizado raised only around the post. It
 * then adds a report line, shows the report or prints the image through whichever
 * dm.ventanasRespuestas callbacks are set. Working files are deleted once handled, and also when
 * no request matches, but stay in place when the store fails.
 */
#include "exchange/respuestas.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/formatos.h"
#include "common/reloj.h"
#include "exchange/archivo_datos.h"
#include "store/archivos_pedido.h"
#include "store/tdm.h"

#include <QFile>
#include <QFileInfo>

namespace kez {

namespace {

QString C(const char* s) { return QString::fromLatin1(s); }

// Names are resolved in the working folder through enCarpeta, as in leerArchivo, so both look at
// the same file.
bool existe(const QString& nombre) { return QFileInfo::exists(enCarpeta(nombre)); }

DatosRespuesta leerArchivo(const QString& nombre)
{
    QFile f(enCarpeta(nombre));
    // A file that cannot be opened is read as an empty byte array rather than reported.
    return leerRespuesta(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
}

// The request the answer speaks of, made current; null when there is none
// with that number and office code. Only the first record of the number
// counts.
Dataset* buscarPedido(Tdm& dm, Dataset* tabla, const DatosRespuesta& r)
{
    // A non-positive number or office code matches no request, so the handler deletes the files
    // and changes nothing.
    if (r.c_ped <= 0 || r.c_reg <= 0)
        return nullptr;
    // Never under an operator's edit (the pass does not run then).
    if (tabla->enEdicion())
        return nullptr;
    // buscarClave moves the table onto the record keyed by the number; the office check below
    // reads that current record.
    if (!tabla->buscarClave(static_cast<qlonglong>(r.c_ped)))
        return nullptr;
    // The number must belong to the same office. For example, c_ped 120 with c_reg 3 against a
    // record holding C_REG 5 gives null.
    if (tabla->esNulo(C("C_REG")) || tabla->valor(C("C_REG")).toInt() != r.c_reg)
        return nullptr;
    return tabla;
}

// Edit, authorise and store; `cambiar` sets the fields and may refuse (its
// message shown). False leaves the record as it was.
template <class F>
bool aplicar(Tdm& dm, Dataset* tabla, F&& cambiar)
{
    Dialogos& dlg = Dialogos::actual();
    // A refusal raised by the table's event gets no message here; any other failure is shown with
    // the table's last error.
    if (!tabla->editar()) {
        if (!tabla->rechazadoPorEvento())
            dlg.mensaje(QStringLiteral("No se pudo modificar el pedido: ") + tabla->ultimoError(),
                        Dialogos::Tipo::Error);
        return false;
    }
    // When `cambiar` refuses, the edit is cancelled, so nothing it set reaches the store.
    if (!cambiar()) {
        tabla->cancelar();
        return false;
    }
    // PostAutorizado is raised only for the post call and is lowered again whether the post
    // succeeds or not.
    dm.PostAutorizado = true;
    const bool bien = tabla->post();
    dm.PostAutorizado = false;
    if (!bien) {
        if (!tabla->rechazadoPorEvento())
            dlg.mensaje(QStringLiteral("No se pudo grabar el pedido: ") + tabla->ultimoError(),
                        Dialogos::Tipo::Error);
        // A failed post is cancelled so the table leaves edit mode with the record's stored
        // values.
        tabla->cancelar();
    }
    return bien;
}

// The received image, already synced by the reception, is renamed over the
// request's file; a copy through the safe replace when it cannot be.
bool guardarImagen(const QString& recibido, const QString& destino)
{
    QString error;
    if (destino.isEmpty())
        error = QStringLiteral("el pedido no tiene número u oficina");
    else if (moverArchivo(recibido, destino) || reemplazarArchivo(recibido, destino, &error))
        return true;
    Dialogos::actual().mensaje(QStringLiteral("No se pudo guardar la contestación: ") + error,
                               Dialogos::Tipo::Error);
    return false;
}

void agregarReporte(Tdm& dm, const QString& texto)
{
    // Each window callback is optional; an unset one is simply skipped.
    if (dm.ventanasRespuestas.agregarReporte)
        dm.ventanasRespuestas.agregarReporte(lineaReporte(texto));
}

void mostrarReporte(Tdm& dm)
{
    if (dm.ventanasRespuestas.mostrarReporte)
        dm.ventanasRespuestas.mostrarReporte();
}

void imprimirImagen(Tdm& dm, const QString& archivo)
{
    if (dm.ventanasRespuestas.imprimirImagen)
        dm.ventanasRespuestas.imprimirImagen(archivo);
}

// CONFIRMO, RECHAZO and RECHAZOP: one letter and the case number, plus the
// reason for rejections.
bool procesaEstadoSimple(Tdm& dm, Dataset* tabla, const char* letra, const QString& textoReporte)
{
    const QString dat = nombreRecibido(dm, C("resp.dat"));
    if (!existe(dat))
        return false;
    const DatosRespuesta r = leerArchivo(dat);
    bool aplicado = false;
    // The answer's state must be the expected letter. For example, ProcesaConfirmo expects "T", so
    // a resp.dat carrying "R" is deleted and false is returned.
    if (r.c_est == QLatin1String(letra)) {
        if (Dataset* p = buscarPedido(dm, tabla, r)) {
            // Only a rejection writes X_RECHAZO and appends the observations to the report line.
            const bool rechazo = QLatin1String(letra) == QLatin1String("R");
            aplicado = aplicar(dm, p, [&] {
                p->setValor(C("N_EXPE"), r.n_expe);
                p->setValor(C("C_EST"), C(letra));
                if (rechazo)
                    p->setValor(C("X_RECHAZO"), r.x_obs);  // cut to the field's width
                return true;
            });
            // A failed store returns before the deletion below, so resp.dat stays for another
            // pass.
            if (!aplicado)
                return false;
            // %1 takes the request number. For example, 120 gives "  Pedido Oficial 120 Rechazado.
            // Observaciones:" followed by x_obs.
            agregarReporte(dm, textoReporte.arg(r.c_ped) + (rechazo ? r.x_obs : QString()));
            mostrarReporte(dm);
        }
    }
    borrarArchivo(dat);
    return aplicado;
}

}  // namespace

QString nombreRecibido(const Tdm& dm, const QString& nombre)
{
    // On the mail-program route, ContadorMensajes 7 turns "resp.dat" into "7resp.dat"; otherwise
    // the name is unchanged.
    if (dm.correo && dm.correo->UsaOutlook)
        return QString::number(dm.ContadorMensajes) + nombre;
    return nombre;
}

QString lineaReporte(const QString& texto)
{
    return fechaHoraLarga(Reloj::actual().ahora()) + texto;
}

bool ProcesaContestacion(Tdm& dm)
{
    const QString dat = nombreRecibido(dm, C("resp.dat"));
    const QString tif = nombreRecibido(dm, C("resp.tif"));
    // Both files are required; with either one absent, nothing is read or deleted.
    if (!existe(dat) || !existe(tif))
        return false;
    const DatosRespuesta r = leerArchivo(dat);
    bool aplicado = false;
    if (Dataset* p = buscarPedido(dm, dm.ped, r)) {
        aplicado = aplicar(dm, p, [&] {
            p->setValor(C("N_EXPE"), r.n_expe);
            p->setValor(C("F_CON"), Reloj::actual().hoy());
            p->setValor(C("M_CONTESTA"), true);
            p->setValor(C("C_EST"), C("C"));
            // The image is placed inside the edit, so a failure to store it cancels the field
            // changes as well.
            return guardarImagen(tif, dm.ArchivoContestacion());
        });
        if (!aplicado)
            return false;
        imprimirImagen(dm, dm.ArchivoContestacion());
    }
    borrarArchivo(dat);
    borrarArchivo(tif);
    return aplicado;
}

bool ProcesaContestacionP(Tdm& dm)
{
    const QString dat = nombreRecibido(dm, C("resp.dat"));
    const QString tif = nombreRecibido(dm, C("resp.tif"));
    if (!existe(dat))
        return false;
    // The image is optional for personal answers, unlike ProcesaContestacion.
    const bool conImagen = existe(tif);
    const DatosRespuesta r = leerArchivo(dat);
    bool aplicado = false;
    if (Dataset* p = buscarPedido(dm, dm.pedp, r)) {
        const bool postal = r.c_res == QLatin1String("R");
        // A "T" takes no answer fields: an earlier answer image stays.
        const bool borrarAnterior = postal && r.c_est != QLatin1String("T");
        aplicado = aplicar(dm, p, [&] {
            p->setValor(C("C_EST"), r.c_est);
            p->setValor(C("N_EXPE"), r.n_expe);
            if (r.c_est != QLatin1String("T")) {
                p->setValor(C("F_CON"), Reloj::actual().hoy());
                p->setValor(C("N_CERT"), r.n_cert);
                p->setValor(C("X_OBS"), r.x_obs);
                p->setValor(C("C_RECHAZO"), r.c_rechazo);
                p->setValor(C("C_RES"), r.c_res);
            }
            const QString destino = dm.ArchivoContestacionP();
            // For a postal answer that is not "T", the earlier answer file is deleted first; if
            // that fails, the edit is cancelled.
            if (borrarAnterior && !destino.isEmpty() && !borrarArchivo(destino)) {
                Dialogos::actual().mensaje(QStringLiteral("No se pudo borrar la contestación anterior: ") + destino,
                                           Dialogos::Tipo::Error);
                return false;
            }
            // Without an image, the fields are stored and no file is written.
            return !conImagen || guardarImagen(tif, destino);
        });
        if (!aplicado)
            return false;
        const QString pedido = QStringLiteral("  Pedido Personal %1 ").arg(r.c_ped);
        // The report line depends on the state; any other state adds no line, but the report is
        // still shown.
        if (r.c_est == QLatin1String("R")) {
            agregarReporte(dm, pedido + C("Rechazado"));
        } else if (r.c_est == QLatin1String("C")) {
            if (postal && !conImagen)
                agregarReporte(dm, pedido + QStringLiteral("Contestado por vía postal, carta certificada número ")
                                       + r.n_cert);
            else
                agregarReporte(dm, pedido + C("Contestado"));
            // The answer is printed through the callback only when ImprimirConfP is set.
            if (dm.ImprimirConfP && dm.ventanasRespuestas.imprimirContestacionP)
                dm.ventanasRespuestas.imprimirContestacionP();
        } else if (r.c_est == QLatin1String("T")) {
            agregarReporte(dm, pedido + QStringLiteral("Recibido y en Trámite"));
        }
        if (conImagen)
            imprimirImagen(dm, dm.ArchivoContestacionP());
        mostrarReporte(dm);
    }
    borrarArchivo(dat);
    borrarArchivo(tif);
    return aplicado;
}

bool ProcesaConfirmo(Tdm& dm)
{
    // A confirmation stores state "T" and the case number for an official request.
    return procesaEstadoSimple(dm, dm.ped, "T", QStringLiteral("  Pedido Oficial %1 Recibido y en Trámite"));
}

bool ProcesaRechazo(Tdm& dm)
{
    return procesaEstadoSimple(dm, dm.ped, "R", QStringLiteral("  Pedido Oficial %1 Rechazado. Observaciones:"));
}

bool ProcesaRechazoP(Tdm& dm)
{
    return procesaEstadoSimple(dm, dm.pedp, "R", QStringLiteral("  Pedido Privado %1 Rechazado. Observaciones:"));
}

}  // namespace kez
