/*
 * Builds the data files for requests and state queries and mails requests with their attachments.
 * datosPedido and datosPedidoP serialise dataset records through EscritorDatos into a [DATA]
 * section, plus one [SUPn] section per alias for official requests. EnviarPedido and EnviarPedidoP
 * validate the current request, write ped.dat, copy the fingerprint and document files to fixed
 * working names, mail them through dm.correo and mark the record as sent; EnviarCorreccionP sends
 * ped.dat alone. Once made, the fingerprint and document copies are deleted whether or not the
 * send succeeds. Problems are reported to the operator through Dialogos.
 */
#include "exchange/datos_salida.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/formatos.h"
#include "exchange/archivo_datos.h"
#include "store/registro_en_curso.h"
#include "store/tdm.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cmath>

namespace kez {

namespace {

QString C(const char* s) { return QString::fromLatin1(s); }

// An empty name never counts as existing; other names are resolved in the working folder.
bool existe(const QString& nombre) { return !nombre.isEmpty() && QFileInfo::exists(enCarpeta(nombre)); }

const QString kPedDat = QStringLiteral("ped.dat");
const QString kHuellaTif = QStringLiteral("huella.tif");
const QString kHuellaZip = QStringLiteral("huella.zip");
const QString kDocuTif = QStringLiteral("docu.tif");

// A field's value as the data files carry it.
QString textoCampo(const Dataset& d, const DefCampo& campo)
{
    // A null value is written as empty text, whatever the field type.
    const QVariant v = d.valor(campo.nombre);
    if (v.isNull())
        return {};
    switch (campo.tipo) {
    case TipoCampo::Entero: return QString::number(v.toLongLong());
    // Numero values held as double go through textoFlotante; any other held type is written
    // through toLongLong.
    case TipoCampo::Numero:
        if (v.typeId() == QMetaType::Double)
            return textoFlotante(v.toDouble());
        return QString::number(v.toLongLong());
    case TipoCampo::Fecha: return fechaATexto(v.toDate());
    // Logical values are written as "True" or "False", capitalised.
    case TipoCampo::Logico: return v.toBool() ? C("True") : C("False");
    default: return v.toString();
    }
}

// Every field of the record in record order, but images and the named ones.
void escribirRegistro(EscritorDatos& e, const Dataset& d, const QStringList& omitidos)
{
    // Binary fields are always skipped, names in omitidos are matched case-insensitively, and keys
    // are written in lowercase.
    for (const DefCampo& campo : d.definicion().campos) {
        if (campo.tipo == TipoCampo::Binario || omitidos.contains(campo.nombre, Qt::CaseInsensitive))
            continue;
        e.linea(campo.nombre.toLower(), textoCampo(d, campo));
    }
}

QString textoCampo(const Dataset& d, const char* nombre)
{
    // An unknown field name yields empty text rather than an error.
    const DefCampo* c = d.definicion().campo(C(nombre));
    return c ? textoCampo(d, *c) : QString();
}

// Returns the bytes only when the writer is valid; error may be null.
std::optional<QByteArray> resultado(const EscritorDatos& e, QString* error)
{
    if (e.valido())
        return e.bytes();
    if (error)
        *error = e.error();
    return std::nullopt;
}

void avisar(const QString& texto, Dialogos::Tipo tipo = Dialogos::Tipo::Simple, const QString& titulo = {})
{
    Dialogos::actual().mensaje(texto, tipo, titulo);
}

bool preguntar(const QString& texto)
{
    return Dialogos::actual().pregunta(texto, Dialogos::Tipo::Advertencia, Dialogos::BotonSi | Dialogos::BotonNo,
                                       QStringLiteral("Advertencia"))
           == Dialogos::Respuesta::Si;
}

// A working copy of a request's file; the old copy goes first.
bool copiar(const QString& origen, const QString& destino)
{
    // QFile::copy will not overwrite an existing file, so the old copy is removed first; a failed
    // copy then leaves no stale file.
    borrarArchivo(destino);
    if (QFile::copy(enCarpeta(origen), enCarpeta(destino)))
        return true;
    avisar(QStringLiteral("No se pudo copiar %1 a %2").arg(origen, destino), Dialogos::Tipo::Error);
    return false;
}

bool escribirPedDat(const std::optional<QByteArray>& datos, const QString& error)
{
    if (!datos) {
        avisar(error, Dialogos::Tipo::Error, QStringLiteral("Error"));
        return false;
    }
    QString e;
    if (!guardarArchivoTrabajo(enCarpeta(kPedDat), *datos, &e)) {
        avisar(e, Dialogos::Tipo::Error);
        return false;
    }
    return true;
}

bool enviar(Tdm& dm, const QString& claveDestino, const QString& asunto, const QStringList& adjuntos)
{
    // With no mail transport this returns false silently, and each caller decides what to report.
    if (!dm.correo)
        return false;
    // The destination address is read from configuration under claveDestino.
    return dm.correo->Enviar(dm.LeerConfig(claveDestino), asunto, adjuntos, QString());
}

// The request leaves marked as sent.
// The request sent is marked, wherever the dataset moved during the send.
void marcarEnviado(Tdm& dm, RegistroEnCurso& pedido, Dataset* p, bool oficial)
{
    // If volver cannot return to the captured request, the operator is told it went out unmarked.
    if (!pedido.volver()) {
        avisar(QStringLiteral("El pedido %1 se envió, pero no se pudo marcar como enviado: ya no está disponible.")
                   .arg(pedido.numero().toString()),
               Dialogos::Tipo::Error);
        return;
    }
    if (!p->editar()) {
        // A rejection flagged by rechazadoPorEvento shows no message here.
        if (!p->rechazadoPorEvento())
            avisar(QStringLiteral("No se pudo marcar el pedido como enviado: ") + p->ultimoError(),
                   Dialogos::Tipo::Error);
        return;
    }
    // PostAutorizado is true only around this post, and is reset even when the post fails.
    dm.PostAutorizado = true;
    // Only official requests get M_ENVIADO; both kinds get state E.
    if (oficial)
        p->setValor(C("M_ENVIADO"), true);
    p->setValor(C("C_EST"), C("E"));
    const bool bien = p->post();
    dm.PostAutorizado = false;
    if (!bien) {
        if (!p->rechazadoPorEvento())
            avisar(QStringLiteral("No se pudo marcar el pedido como enviado: ") + p->ultimoError(),
                   Dialogos::Tipo::Error);
        // A failed post cancels the edit so the record does not stay in edit mode.
        p->cancelar();
    }
}

bool comprobacionesComunes(Dataset* p)
{
    if (p->enEdicion()) {
        avisar(QStringLiteral("Antes de poder enviar el pedido\rdebe terminar de ingresar la información del mismo"));
        return false;
    }
    // An empty dataset or a null C_PED makes the request invalid.
    if (p->vacio() || p->esNulo(C("C_PED"))) {
        avisar(QStringLiteral("Pedido inválido"));
        return false;
    }
    return true;
}

// The copies made for a message go with it, sent or not: a docu.tif left
// behind would pass for an edit interrupted by a crash.
void borrarAdjuntos()
{
    borrarArchivo(kHuellaZip);
    borrarArchivo(kHuellaTif);
    borrarArchivo(kDocuTif);
}

}  // namespace

QString textoFlotante(double valor)
{
    // Zero, including -0.0, gives "0"; infinities and NaN use QString::number's default form.
    if (valor == 0 || !std::isfinite(valor))
        return valor == 0 ? C("0") : QString::number(valor);
    // Up to 15 significant digits: 0.1 stays "0.1", while 1.5e-07 comes out as "1.5e-07" and is
    // rewritten below.
    QString s = QString::number(valor, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e < 0)
        return s;
    // "1.5e-07" -> "1.5E-7", "1e+20" -> "1E20"
    QString exponente = s.mid(e + 1);
    const bool negativo = exponente.startsWith(u'-');
    // The sign character is dropped, then leading zeros, keeping at least one digit: "+20" gives
    // "20" and "-07" gives "7".
    exponente.remove(0, 1);
    while (exponente.size() > 1 && exponente.startsWith(u'0'))
        exponente.remove(0, 1);
    return s.left(e) + u'E' + (negativo ? C("-") : QString()) + exponente;
}

std::optional<QByteArray> datosPedido(Tdm& dm, QString* error)
{
    const Dataset& p = *dm.ped;
    EscritorDatos e;
    e.seccion(C("DATA"));
    // The loop skips the flag fields, which are then written under other keys: M_EXCART51 as
    // m_exc_art51 and M_TOMA_TVR as m_tomada_tvr.
    escribirRegistro(e, p, {C("m_exc_art51"), C("m_excart51"), C("m_toma_tvr")});
    e.linea(C("m_exc_art51"), textoCampo(p, "M_EXCART51"));
    e.linea(C("m_tomada_tvr"), textoCampo(p, "M_TOMA_TVR"));
    // x_org is added only when C_ORG is set and an org row matches. On duplicates the lowest rowid
    // wins, and a failed query just leaves x_org out.
    if (!p.esNulo(C("C_ORG"))) {
        QSqlQuery q(dm.db());
        q.prepare(QStringLiteral("SELECT X_ORG FROM org WHERE C_ORG = ? ORDER BY rowid LIMIT 1"));
        q.addBindValue(p.valor(C("C_ORG")));
        if (q.exec() && q.next())
            e.linea(C("x_org"), q.value(0).toString().trimmed());
    }
    // The aliases, in index order; the detail's cursor is put back.
    Dataset* s = dm.sup;
    // The detail cursor's position is saved and restored afterwards; a negative rowid means there
    // is nothing to restore.
    const qint64 donde = s->rowid();
    int n = 0;
    // Alias records get SUP1, SUP2 and so on with every non-binary field; with no aliases, no SUP
    // section is written.
    for (bool hay = s->primero(); hay; hay = s->siguiente()) {
        e.seccion(QStringLiteral("SUP%1").arg(++n));
        escribirRegistro(e, *s, {});
    }
    if (donde >= 0)
        s->irARegistro(donde);
    return resultado(e, error);
}

std::optional<QByteArray> datosPedidoP(Tdm& dm, const InfoRed& red, bool correccion, QString* error)
{
    const Dataset& p = *dm.pedp;
    EscritorDatos e;
    e.seccion(C("DATA"));
    // A correction keeps the flag fields in the generic loop, while a normal send leaves them out
    // there. The explicit m_exc_art51 line follows in both cases.
    escribirRegistro(e, p, correccion ? QStringList() : QStringList{C("m_exc_art51"), C("m_excart51")});
    e.linea(C("m_exc_art51"), textoCampo(p, "M_EXCART51"));
    e.linea(C("MAC"), red.mac);
    e.linea(C("IP"), red.ip);
    e.linea(C("Host"), red.host);
    return resultado(e, error);
}

QByteArray datosConfirmacion()
{
    EscritorDatos e;
    e.seccion(C("DATA"));
    // Passes " = " as linea's third argument, unlike the other lines written here.
    e.linea(C("m_conf"), C("true"), C(" = "));
    return e.bytes();
}

QByteArray datosGetEstado(const Tdm& dm)
{
    EscritorDatos e;
    e.seccion(C("DATA"));
    // Both region codes are passed through aEntero before they are written.
    e.linea(C("c_reg"), QString::number(aEntero(dm.LeerConfig(C("c_reg")))));
    e.linea(C("c_regp"), QString::number(aEntero(dm.LeerConfig(C("c_regp")))));
    return e.bytes();
}

bool EscribirGetEstado(Tdm& dm, QString* error)
{
    return guardarArchivoTrabajo(enCarpeta(C("GetEstado.DAT")), datosGetEstado(dm), error);
}

bool EnviarGetEstado(Tdm& dm, QString* error)
{
    const QString archivo = QStringLiteral("GetEstado.DAT");
    bool enviado = false;
    // The file is deleted afterwards in every case. A failed send sets a fixed error text, while a
    // failed write keeps guardarArchivoTrabajo's error.
    if (EscribirGetEstado(dm, error)) {
        enviado = enviar(dm, C("x_toreg"), C("GETESTADO"), {archivo});
        if (!enviado && error)
            *error = QStringLiteral("No se pudo enviar la petición de estado");
    }
    borrarArchivo(archivo);
    return enviado;
}

void EnviarPedido(Tdm& dm)
{
    Dataset* p = dm.ped;
    // The checks below run in order, and the first failure stops the send: edit state and C_PED,
    // ValidarEnvio, documents for art.51 and special requests, fingerprints, resend confirmation,
    // already answered.
    if (!comprobacionesComunes(p) || !dm.ValidarEnvio())
        return;
    const QString documentos = dm.ArchivoDocumentos();
    const QString ficha = dm.ArchivoHuella();
    const QString dedos = dm.ArchivoDedos();
    if (p->valor(C("M_EXCART51")).toBool() && !existe(documentos)) {
        avisar(QStringLiteral("Si el pedido de informes se realiza con \rexcepción al art.51, debe escanear el "
                              "\roficio en la sección Documentación"));
        return;
    }
    if (p->valor(C("M_ESPECIAL")).toBool() && !existe(documentos)) {
        avisar(QStringLiteral("Si el pedido de informes es especial, debe \rescanear el oficio en la sección "
                              "Documentación"));
        return;
    }
    const QByteArray blob = p->valor(C("B_HUELLA")).toByteArray();
    const bool conFicha = p->texto(C("C_CARPED")) == QLatin1String("C");
    // When C_CARPED is "C", any one of the card image, the fingers archive or the stored B_HUELLA
    // blob is enough; a card image that is present must also pass CheckCardImage.
    if (conFicha) {
        if (!existe(ficha) && !existe(dedos) && blob.isEmpty()) {
            avisar(QStringLiteral("Debe ingresar las impresiones dactilares"));
            return;
        }
        if (existe(ficha) && !dm.CheckCardImage(ficha))
            return;
    }
    // The resend question comes before the answered check, so a request that is both sent and
    // answered first prompts, then is refused.
    if (p->valor(C("M_ENVIADO")).toBool()
        && !preguntar(QStringLiteral("Este pedido ya fue enviado\r¿Está seguro que desea volver a enviarlo?")))
        return;
    if (p->valor(C("M_CONTESTA")).toBool()) {
        avisar(QStringLiteral("¡Este pedido ya fue contestado!\rNo puede volver a enviarlo"), Dialogos::Tipo::Error,
               QStringLiteral("Error"));
        return;
    }
    QString error;
    if (!escribirPedDat(datosPedido(dm, &error), error))
        return;
    // Old copies are removed before new ones are made.
    borrarAdjuntos();
    bool listo = true;
    // Source priority: the fingers archive goes to huella.zip, else the card image to huella.tif,
    // else the blob is written as huella.tif.
    if (existe(dedos)) {
        listo = copiar(dedos, kHuellaZip);
    } else if (existe(ficha)) {
        listo = copiar(ficha, kHuellaTif);
    } else if (!blob.isEmpty()) {
        QString e;
        listo = guardarArchivoTrabajo(enCarpeta(kHuellaTif), blob, &e);
        if (!listo)
            avisar(e, Dialogos::Tipo::Error);
    }
    borrarArchivo(kDocuTif);
    const bool conDocumentos = existe(documentos);
    if (listo && conDocumentos)
        listo = copiar(documentos, kDocuTif);
    if (!listo) {
        borrarAdjuntos();
        return;
    }
    QStringList adjuntos{kPedDat};
    // A fingerprint file is attached only when the card is required, huella.zip taking precedence
    // over huella.tif.
    if (conFicha)
        adjuntos << (existe(kHuellaZip) ? kHuellaZip : kHuellaTif);
    if (conDocumentos)
        adjuntos << kDocuTif;
    // C_PED is captured before the send so that marcarEnviado can return to this request.
    RegistroEnCurso pedido(*p, C("C_PED"));
    if (enviar(dm, C("x_toreg"), dm.LeerConfig(C("x_msgreg")), adjuntos))
        marcarEnviado(dm, pedido, p, true);
    else
        avisar(QStringLiteral("No se pudo enviar el pedido"));
    borrarAdjuntos();
}

void EnviarPedidoP(Tdm& dm)
{
    Dataset* p = dm.pedp;
    if (!comprobacionesComunes(p))
        return;
    const QString ficha = dm.ArchivoHuellaP();
    const QString dedos = dm.ArchivoDedosP();
    const QString documentos = dm.ArchivoDocumentosP();
    // Personal requests always need a card image or a fingers archive; no stored blob is
    // consulted.
    if (!existe(ficha) && !existe(dedos)) {
        avisar(QStringLiteral("Debe ingresar las impresiones dactilares"));
        return;
    }
    if (existe(ficha) && !dm.CheckCardImage(ficha))
        return;
    // Documentation is required only when DocObligatoria is set, and must then pass
    // CheckDocumentImage.
    if (dm.DocObligatoria) {
        if (!existe(documentos)) {
            avisar(QStringLiteral("Debe digitalizar la documentación del pedido"));
            return;
        }
        if (!dm.CheckDocumentImage(documentos)) {
            avisar(QStringLiteral("La documentación no está escaneada en el formato correcto"));
            return;
        }
    }
    // States E, T and R ask before resending, C refuses, and any other state sends without asking.
    const QString estado = p->texto(C("C_EST"));
    if (estado == QLatin1String("E")
        && !preguntar(QStringLiteral("Este pedido ya fue enviado\r¿Está seguro que desea volver a enviarlo?")))
        return;
    if (estado == QLatin1String("T")
        && !preguntar(QStringLiteral("Este pedido fue recibido por KEZ Regional\ry se encuentra en trámite.\r"
                                     "¿Está seguro que desea volver a enviarlo?")))
        return;
    if (estado == QLatin1String("C")) {
        avisar(QStringLiteral("Este pedido ya fue contestado por KEZ Central\rNo se puede volver a enviarlo"),
               Dialogos::Tipo::Error, QStringLiteral("Error"));
        return;
    }
    if (estado == QLatin1String("R")
        && !preguntar(QStringLiteral("Este pedido fue rechazado\r¿Está seguro que desea volver a enviarlo?")))
        return;
    QString error;
    if (!escribirPedDat(datosPedidoP(dm, GetNetworkInfo(), false, &error), error))
        return;
    bool listo = true;
    // Each copy is preceded by deleting its target, and a failed copy skips the ones after it.
    borrarArchivo(kHuellaTif);
    if (existe(ficha))
        listo = copiar(ficha, kHuellaTif);
    borrarArchivo(kHuellaZip);
    if (listo && existe(dedos))
        listo = copiar(dedos, kHuellaZip);
    borrarArchivo(kDocuTif);
    if (listo && existe(documentos))
        listo = copiar(documentos, kDocuTif);
    if (!listo) {
        borrarAdjuntos();
        return;
    }
    // The check above guarantees a fingerprint source: huella.zip when the fingers archive was
    // copied, otherwise huella.tif.
    QStringList adjuntos{kPedDat, existe(kHuellaZip) ? kHuellaZip : kHuellaTif};
    if (existe(kDocuTif))
        adjuntos << kDocuTif;
    RegistroEnCurso pedido(*p, C("C_PED"));
    if (enviar(dm, C("x_toregp"), dm.LeerConfig(C("x_msgregp")), adjuntos))
        marcarEnviado(dm, pedido, p, false);
    else
        avisar(QStringLiteral("No se pudo enviar el pedido"));
    borrarAdjuntos();
}

// Sends ped.dat alone under the subject CORRECCIONP, without the fingerprint, document or state
// checks of a normal send.
void EnviarCorreccionP(Tdm& dm)
{
    Dataset* p = dm.pedp;
    if (!comprobacionesComunes(p))
        return;
    QString error;
    if (!escribirPedDat(datosPedidoP(dm, GetNetworkInfo(), true, &error), error))
        return;
    RegistroEnCurso pedido(*p, C("C_PED"));
    if (enviar(dm, C("x_toregp"), C("CORRECCIONP"), {kPedDat}))
        marcarEnviado(dm, pedido, p, false);
    else
        avisar(QStringLiteral("No se pudo enviar el pedido"));
}

void enviar_conf(Tdm& dm)
{
    const QString conf = QStringLiteral("conf.dat");
    QString error;
    // A write failure returns silently; the send's result is not checked, and conf.dat is not
    // deleted here.
    if (!guardarArchivoTrabajo(enCarpeta(conf), datosConfirmacion(), &error))
        return;
    enviar(dm, C("x_toregp"), dm.LeerConfig(C("x_msgconfp")), {conf});
}

}  // namespace kez
