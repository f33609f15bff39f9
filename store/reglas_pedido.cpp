// The record rules of official requests, their aliases and the requesting
// bodies: the events of `ped`, `sup` and `org`.
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/reloj.h"
#include "store/archivos_pedido.h"
#include "store/tdm.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace kez {

namespace {

const QString kConfirmarBorrado = QStringLiteral("¿Está seguro que desea eliminar este registro?");

// The thirteen names of an official request, in the order they are checked.
const char* const kNombres[] = {"x_ape1",     "x_ape2",     "x_nom1",     "x_nom2",     "x_nom3",
                                "x_nompadr1", "x_nompadr2", "x_nompadr3", "x_apemadr1", "x_apemadr2",
                                "x_nommadr1", "x_nommadr2", "x_nommadr3"};
const char* const kNombresSupuesto[] = {"x_ape1", "x_ape2", "x_nom1", "x_nom2", "x_nom3"};

QString C(const char* campo) { return QString::fromLatin1(campo); }

bool confirmarBorrado()
{
    return Dialogos::actual().preguntaDestructiva(kConfirmarBorrado, Dialogos::Tipo::Confirmacion,
                                       Dialogos::BotonSi | Dialogos::BotonNo, QStringLiteral("Confirmar"))
           == Dialogos::Respuesta::Si;
}

bool existe(const char* nombre) { return QFile::exists(enCarpeta(C(nombre))); }

}  // namespace

// ------------------------------------------------------------ shared helpers

bool Tdm::CampoFaltante(const QVariant& valor, const QString& etiqueta)
{
    if (!valor.isNull() && !(valor.typeId() == QMetaType::QString && valor.toString().isEmpty()))
        return false;
    Dialogos::actual().mensaje(QStringLiteral("Debe completar el campo \"") + etiqueta + u'"',
                               Dialogos::Tipo::Advertencia, QStringLiteral("Advertencia"));
    return true;
}

bool Tdm::LetrasValidas(const QVariant& valor)
{
    if (valor.isNull())
        return true;
    const QString texto = valor.toString();
    for (QChar c : texto) {
        const bool valida = (c >= u'A' && c <= u'Z') || c == u'Ñ' || c == u' ' || c == u'\'';
        if (!valida) {
            Dialogos::actual().mensaje(texto + QStringLiteral(" contiene caracteres que no son válidos\r"
                                                              "Sólo se acepta A .. Z, Ñ y el apóstrofe"));
            return false;
        }
    }
    return true;
}

QVariant Tdm::NormalizarNombre(const QVariant& valor)
{
    if (valor.isNull())
        return valor;
    QString texto = valor.toString().trimmed();
    QString antes;
    while (antes != texto) {
        antes = texto;
        texto.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    return texto;
}

bool Tdm::PostPermitido()
{
    const bool permitido = PostAutorizado;
    if (!permitido)
        Dialogos::actual().mensaje(QStringLiteral("Se han modificado los datos de este registro.\r"
                                                  "Presione en el navegador el tilde para grabar\r"
                                                  "o la equis para cancelar."),
                                   Dialogos::Tipo::Advertencia, QStringLiteral("Advertencia"));
    PostAutorizado = false;
    return permitido;
}

bool Tdm::CheckCardImage(const QString& archivo)
{
    if (!reglasImagen.ficha) {
        Dialogos::actual().mensaje(QStringLiteral("No se pueden verificar las imágenes"), Dialogos::Tipo::Error,
                                   QStringLiteral("Error"));
        return false;
    }
    return reglasImagen.ficha(enCarpeta(archivo));
}

bool Tdm::CheckDocumentImage(const QString& archivo)
{
    if (!reglasImagen.documentos) {
        Dialogos::actual().mensaje(QStringLiteral("No se pueden verificar las imágenes"), Dialogos::Tipo::Error,
                                   QStringLiteral("Error"));
        return false;
    }
    return reglasImagen.documentos(enCarpeta(archivo));
}

// -------------------------------------------------------- official requests

void Tdm::conectarReglas()
{
    ped->alNuevoRegistro = [this](Dataset& d) { pedNewRecord(d); };
    auto borrarCopias = [this](Dataset&) {
        // A working copy that a stored request still waits for is never
        // thrown away: its move is tried first, and the edit waits for it.
        if (!AplicarArchivosPendientes())
            return false;
        BorrarCopiasDeTrabajo();
        return true;
    };
    ped->antesInsertar = borrarCopias;
    ped->antesEditar = borrarCopias;
    pedp->antesInsertar = borrarCopias;
    pedp->antesEditar = borrarCopias;
    ped->despuesEditar = [](Dataset& d) { pedAfterEdit(d); };
    ped->alCambiar(QStringLiteral("C_ORG"), [this](Dataset& d) { pedC_ORGChange(d); });
    ped->antesPost = [this](Dataset& d) { return pedBeforePost(d); };
    ped->antesBorrar = [this](Dataset& d) { return pedBeforeDelete(d); };
    ped->alBorrar = [this](Dataset& d) { return pedAlBorrar(d); };
    org->antesPost = [this](Dataset& d) { return orgBeforePost(d); };
    org->antesBorrar = [this](Dataset& d) { return orgBeforeDelete(d); };
    sup->antesInsertar = [this](Dataset&) { return supBeforeInsert(); };
    sup->antesPost = [this](Dataset& d) { return supBeforePost(d); };
    conectarReglasP();
}

void Tdm::BorrarCopiasDeTrabajo()
{
    for (const char* n : {"edit.tif", "edit.zip", "docu.tif"})
        borrarArchivo(C(n));
}

bool Tdm::AnotarCopiasDeTrabajo(const QList<std::pair<const char*, QString>>& movidas)
{
    Dialogos& dlg = Dialogos::actual();
    bool anotado = true;
    for (const auto& [copia, destino] : movidas) {
        if (!existe(copia))
            continue;
        if (destino.isEmpty()) {
            dlg.mensaje(QStringLiteral("No se pudo guardar %1: el pedido no tiene número u oficina").arg(C(copia)),
                        Dialogos::Tipo::Error);
            return false;
        }
        anotado = anotado && moverAlConfirmar(C(copia), destino);
    }
    for (const char* copia : {"docu.tif", "edit.tif", "edit.zip"})
        if (existe(copia))
            anotado = anotado && borrarAlConfirmar(C(copia));
    if (!anotado) {
        dlg.mensaje(QStringLiteral("No se pudieron anotar los archivos del pedido: ") + db().lastError().text(),
                    Dialogos::Tipo::Error);
        return false;
    }
    return true;
}

void Tdm::pedNewRecord(Dataset& d)
{
    d.setValor(C("M_ENVIADO"), false);
    d.setValor(C("M_CONTESTA"), false);
    d.setValor(C("F_PED"), Reloj::actual().hoy());
    d.setValor(C("C_REG"), LeerConfig(C("c_reg")));
    d.setValor(C("C_EST"), C("I"));
    d.setNulo(C("F_NAC"));
    d.setValor(C("C_CARPED"), C("C"));
    d.setValor(C("M_EXCART51"), false);
    d.setValor(C("c_clasder"), C("_____"));
    d.setValor(C("c_clasizq"), C("_____"));
    d.setValor(C("M_ESPECIAL"), false);
    d.setValor(C("M_TOMA_TVR"), false);
    d.setValor(C("M_MENOR"), false);
}

void Tdm::pedAfterEdit(Dataset& d)
{
    for (const char* c : {"c_clasder", "c_clasizq"})
        if (d.esNulo(C(c)))
            d.setValor(C(c), C("_____"));
}

void Tdm::pedC_ORGChange(Dataset& d)
{
    // Through SQL: the bodies' own cursor stays where the operator left it.
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT C_PROV, X_DOM, X_LOC, C_CODPOS FROM org WHERE C_ORG = ? LIMIT 1"));
    q.addBindValue(d.valor(C("C_ORG")));
    const bool hallado = !d.esNulo(C("C_ORG")) && q.exec() && q.next();
    const char* campos[] = {"C_PROV", "X_DOM", "X_LOC", "C_CODPOS"};
    for (int i = 0; i < 4; ++i)
        d.setValor(C(campos[i]), hallado ? q.value(i) : QVariant());
}

bool Tdm::ComprobarPedido(const Dataset& d, bool nuevo)
{
    Dialogos& dlg = Dialogos::actual();
    // 3.
    static const std::pair<const char*, const char*> requeridos[] = {
        {"c_org", "Fuero, Competencia y Nro"}, {"x_dom", "Calle y Nro"}, {"x_loc", "Localidad"},
        {"c_prov", "Provincia"},  {"c_nac", "Nacionalidad"}, {"c_sexo", "Sexo"},
        {"c_codpos", "Código Postal"}, {"f_ped", "Fecha"}, {"x_ape1", "Apellido"},
        {"x_nom1", "Nombre"}, {"c_prior", "Prioridad"},
    };
    for (const auto& [campo, etiqueta] : requeridos)
        if (CampoFaltante(d.valor(C(campo)), QString::fromUtf8(etiqueta)))
            return false;
    const bool menor = d.valor(C("M_MENOR")).toBool();
    // 5.
    if (!d.esNulo(C("f_nac"))) {
        const QDate nacimiento = d.valor(C("f_nac")).toDate();
        if (nacimiento.year() < 1900) {
            dlg.mensaje(QStringLiteral("La Fecha de Nacimiento debe ser mayor a 1900"));
            return false;
        }
        const qint64 edad = nacimiento.daysTo(Reloj::actual().hoy()) / 365;
        if (edad > 99 || (edad < 16 && !menor)) {
            dlg.mensaje(QStringLiteral("El causante debe tener entre 16 y 99 años de edad.\r"
                                       "Verifique la fecha de nacimiento."));
            return false;
        }
    }
    // 6.
    if (!d.esNulo(C("n_edad"))) {
        const int edad = d.valor(C("n_edad")).toInt();
        if (edad > 99 || (edad < 16 && !menor)) {
            dlg.mensaje(QStringLiteral("El causante debe tener entre 16 y 99 años de edad.\r"
                                       "Verifique la edad presunta."));
            return false;
        }
    }
    // 7.
    if (nuevo && CampoFaltante(d.valor(C("c_tdel")), QStringLiteral("Delito")))
        return false;
    // 9, on the names as step 8 leaves them.
    for (const char* campo : kNombres)
        if (!LetrasValidas(NormalizarNombre(d.valor(C(campo)))))
            return false;
    return true;
}

// Marking the request sent is a post: a request its rules would refuse is
// not mailed, or it would leave sent and stay unsent here.
bool Tdm::ValidarEnvio() { return ComprobarPedido(*ped, false); }

bool Tdm::pedBeforePost(Dataset& d)
{
    Dialogos& dlg = Dialogos::actual();
    const bool nuevo = d.estado() == Dataset::Estado::Insertando;
    // 1.
    if (!PostPermitido())
        return false;
    // 2.
    d.setValor(C("C_VERSION"), VersionPrograma);
    // 3, 5, 6, 7, 9.
    if (!ComprobarPedido(d, nuevo))
        return false;
    // 4.
    if (d.esNulo(C("c_carped")))
        d.setValor(C("c_carped"), C("C"));
    // 8.
    for (const char* campo : kNombres)
        d.setValor(C(campo), NormalizarNombre(d.valor(C(campo))));

    // 10. The card image of an old record leaves the blob for the files;
    // the blob is emptied only when its image goes to the card file (or a
    // new card replaces it), never because of a stray dedos.tif.
    const bool conFicha = d.texto(C("C_CARPED")) == QLatin1String("C");
    bool vaciarBlob = false;
    if (conFicha) {
        const QByteArray blob = d.valor(C("B_HUELLA")).toByteArray();
        if (!blob.isEmpty()) {
            if (!existe("edit.tif") && !existe("dedos.tif")) {
                QSaveFile f(enCarpeta(C("edit.tif")));
                if (!f.open(QIODevice::WriteOnly) || f.write(blob) != blob.size() || !f.commit()) {
                    dlg.mensaje(QStringLiteral("No se pudo escribir la imagen de la ficha: ") + f.errorString(),
                                Dialogos::Tipo::Error);
                    return false;
                }
            }
            vaciarBlob = existe("edit.tif");
        }
        if (existe("edit.tif") && !CheckCardImage(C("edit.tif")))
            return false;
    }
    // 12, before the files: a new request's files are named by its number.
    if (nuevo) {
        if (!AsignarNumero(&d, C("c_ped")))
            return false;
        apartarHuerfanos({ArchivoHuella(), ArchivoDedos(), ArchivoContestacion(), ArchivoDocumentos()});
    }
    // 10, 11, 13. The working copies become the request's files once its
    // row has committed (noted in this transaction; see moverAlConfirmar).
    QList<std::pair<const char*, QString>> movidas;
    if (conFicha)
        movidas = {{"edit.tif", ArchivoHuella()}, {"edit.zip", ArchivoDedos()}};
    movidas.append({"docu.tif", ArchivoDocumentos()});
    if (!AnotarCopiasDeTrabajo(movidas))
        return false;
    if (vaciarBlob)
        d.setNulo(C("B_HUELLA"));
    return true;
}

bool Tdm::pedBeforeDelete(Dataset&) { return confirmarBorrado(); }

bool Tdm::orgBeforeDelete(Dataset& d)
{
    // A body its requests still name stays: without it they drop out of
    // every list that joins them with their body.
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM ped WHERE C_ORG = ?"));
    q.addBindValue(d.valor(C("C_ORG")));
    if (!d.esNulo(C("C_ORG")) && q.exec() && q.next() && q.value(0).toLongLong() > 0) {
        const qlonglong n = q.value(0).toLongLong();
        Dialogos::actual().mensaje(
            QStringLiteral("No se puede eliminar el organismo: lo %1.")
                .arg(n == 1 ? QStringLiteral("usa 1 pedido oficial") : QStringLiteral("usan %1 pedidos oficiales").arg(n)),
            Dialogos::Tipo::Advertencia);
        return false;
    }
    return confirmarBorrado();
}

bool Tdm::pedAlBorrar(Dataset& d)
{
    // Inside the delete's transaction: the aliases go with the request, and
    // its card, prints and answer files once the delete has committed (the
    // documents file stays).
    if (!d.esNulo(C("C_PED"))) {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("DELETE FROM sup WHERE C_PED = ?"));
        q.addBindValue(d.valor(C("C_PED")));
        if (!q.exec()) {
            Dialogos::actual().mensaje(QStringLiteral("No se pudieron borrar los supuestos del pedido: ")
                                           + q.lastError().text(),
                                       Dialogos::Tipo::Error);
            return false;
        }
    }
    for (const QString& nombre : {ArchivoHuella(), ArchivoDedos(), ArchivoContestacion()})
        if (!nombre.isEmpty() && !borrarAlConfirmar(nombre))
            return false;
    return true;
}

void Tdm::filtrarDelitos(const QString& condicion, const QVariantList& parametros, const QString& filtroDelito)
{
    FiltroDelito = filtroDelito.toLower();
    QStringList partes;
    QVariantList valores = parametros;
    if (!condicion.isEmpty())
        partes << u'(' + condicion + u')';
    if (!FiltroDelito.isEmpty()) {
        partes << QStringLiteral("instr(kez_minusculas(t.X_TDEL), ?) > 0");
        valores << FiltroDelito;
    }
    tdel->setFiltro(partes.join(QStringLiteral(" AND ")), valores);
}

bool Tdm::ExisteDelito(const QVariant& codigo) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT 1 FROM tdel WHERE C_TDEL = ? LIMIT 1"));
    q.addBindValue(codigo);
    return q.exec() && q.next();
}

bool Tdm::VerificaContestacion()
{
    Dialogos& dlg = Dialogos::actual();
    if (!ped->valor(C("M_CONTESTA")).toBool()) {
        dlg.mensaje(QStringLiteral("El pedido no ha sido contestado"), Dialogos::Tipo::Error, QStringLiteral("Error"));
        return false;
    }
    if (!ped->valor(C("B_RESP")).toByteArray().isEmpty())
        return true;
    const QString archivo = ArchivoContestacion();
    if (!archivo.isEmpty() && QFile::exists(enCarpeta(archivo)))
        return true;
    dlg.mensaje(QStringLiteral("Este pedido no posee contestación"));
    return false;
}

// ------------------------------------------------------------------ bodies

bool Tdm::orgBeforePost(Dataset& d)
{
    if (!PostPermitido())
        return false;
    static const std::pair<const char*, const char*> requeridos[] = {
        {"x_org", "Organismo"}, {"x_dom", "Domicilio"}, {"x_loc", "Localidad"},
        {"c_prov", "Provincia"}, {"c_codpos", "Código Postal"},
    };
    for (const auto& [campo, etiqueta] : requeridos)
        if (CampoFaltante(d.valor(C(campo)), QString::fromUtf8(etiqueta)))
            return false;
    if (d.estado() == Dataset::Estado::Insertando && !AsignarNumero(&d, C("c_org")))
        return false;
    return true;
}

// ----------------------------------------------------------------- aliases

bool Tdm::supBeforeInsert()
{
    if (ped->estado() == Dataset::Estado::Insertando) {
        Dialogos::actual().mensaje(QStringLiteral("Debe grabar el pedido antes de ingresar Supuestos"));
        return false;
    }
    return true;
}

bool Tdm::supBeforePost(Dataset& d)
{
    Dialogos& dlg = Dialogos::actual();
    if (d.esNulo(C("x_ape1"))) {
        dlg.mensaje(QStringLiteral("Debe completar el primer apellido"));
        return false;
    }
    if (d.esNulo(C("x_nom1"))) {
        dlg.mensaje(QStringLiteral("Debe completar el primer nombre"));
        return false;
    }
    for (const char* campo : kNombresSupuesto)
        if (!LetrasValidas(d.valor(C(campo))))
            return false;
    for (const char* campo : kNombresSupuesto)
        d.setValor(C(campo), NormalizarNombre(d.valor(C(campo))));
    d.setValor(C("C_REG"), LeerConfig(C("c_reg")));
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT C_PROV FROM org WHERE C_ORG = ? LIMIT 1"));
    q.addBindValue(ped->valor(C("C_ORG")));
    d.setValor(C("C_PROV"), q.exec() && q.next() ? q.value(0) : QVariant());
    return true;
}

}  // namespace kez
