/*
 * Keeps a request's image files in the program folder in step with the rows of the store. Moves
 * and deletions that a transaction needs are written as notes into kez_archivos on the store's own
 * connection. AplicarArchivosPendientes carries them out only when no transaction is open. Moves
 * go through moverArchivo, which syncs the contents before renaming, and the folder is synced
 * before finished notes are deleted, so a crash at any point leaves notes that can simply be
 * replayed. Working copies left by an unclean close, and files under a number no stored request
 * has, are moved into folders of their own rather than reused.
 */
#include "store/archivos_pedido.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kez {

// For example, prefijo "h", C_PED 123 and C_REG 4 give "h123.4". A null on either side gives an
// empty name, which ImagenesAdjuntas and apartarHuerfanos skip.
QString nombreArchivoPedido(const QString& prefijo, const QVariant& cPed, const QVariant& cReg)
{
    if (cPed.isNull() || cReg.isNull())
        return {};
    return QStringLiteral("%1%2.%3").arg(prefijo).arg(cPed.toLongLong()).arg(cReg.toLongLong());
}

bool reemplazarArchivo(const QString& origen, const QString& destino, QString* error)
{
    QFile entrada(enCarpeta(origen));
    if (!entrada.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se puede leer %1: %2").arg(origen, entrada.errorString());
        return false;
    }
    // A temporary file beside the target, synced and renamed over it.
    QSaveFile salida(enCarpeta(destino));
    if (!salida.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(destino, salida.errorString());
        return false;
    }
    QByteArray bloque;
    // Copies in blocks of 1 MiB. A short write ends the loop, and QSaveFile then refuses to
    // commit, so the branch below reports it.
    while (!(bloque = entrada.read(1 << 20)).isEmpty()) {
        if (salida.write(bloque) != bloque.size())
            break;
    }
    // A read error or a failed commit discards the temporary file and leaves destino as it was.
    // origen is removed only after a successful commit.
    if (entrada.error() != QFileDevice::NoError || !salida.commit()) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(destino, salida.errorString());
        salida.cancelWriting();
        return false;
    }
    entrada.close();
    borrarArchivo(origen);
    return true;
}

bool moverArchivo(const QString& origen, const QString& destino, QString* error)
{
    const QByteArray de = QFile::encodeName(enCarpeta(origen));
    const QByteArray a = QFile::encodeName(enCarpeta(destino));
    const int fd = ::open(de.constData(), O_RDONLY | O_CLOEXEC);
    // Citizens' files are the owner's alone, whatever made the copy.
    struct stat st {};
    // Only a regular file with some group or other bit has its mode narrowed to the owner's bits.
    // A failed open skips this and the fsync, and that makes the move fail below.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    // The contents reach the disk before the rename, so a crash never leaves the new name on a
    // file whose data was never written.
    const bool sincronizado = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!sincronizado || std::rename(de.constData(), a.constData()) != 0) {
        // errno is saved before strerror and the QString are built, then put back, because
        // AplicarArchivosPendientes reads errno after a failed move to decide whether a retry can
        // help.
        const int codigo = errno;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(codigo));
        errno = codigo;
        return false;
    }
    return true;
}

namespace {

const QString kTablaArchivos = QStringLiteral("kez_archivos");

bool anotar(QSqlDatabase db, const QString& operacion, const QString& origen, const QString& destino)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO kez_archivos (operacion, origen, destino) VALUES (?, ?, ?)"));
    q.addBindValue(operacion);
    q.addBindValue(origen);
    // An empty destino is bound as a null string, so the column holds NULL. Read back with
    // toString it is empty again, which the deletion check in AplicarArchivosPendientes requires.
    q.addBindValue(destino.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(destino));
    return q.exec();
}

}  // namespace

bool Tdm::prepararArchivosPendientes()
{
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kez_archivos (id INTEGER PRIMARY KEY, "
                               "operacion TEXT NOT NULL, origen TEXT NOT NULL, destino TEXT)")))
        return false;
    // The flag is raised before applying, so notes an earlier run left in the table are carried
    // out now.
    archivosPendientes_ = true;
    return AplicarArchivosPendientes();
}

bool Tdm::moverAlConfirmar(const QString& copia, const QString& destino)
{
    // The note is inserted through the store's connection, so inside the caller's transaction it
    // commits or rolls back together with that work.
    archivosPendientes_ = true;
    return anotar(db(), QStringLiteral("M"), copia, destino);
}

bool Tdm::borrarAlConfirmar(const QString& archivo)
{
    archivosPendientes_ = true;
    return anotar(db(), QStringLiteral("B"), archivo, {});
}

namespace {

bool esCopiaDeTrabajo(const QString& nombre)
{
    return nombre == QLatin1String("edit.tif") || nombre == QLatin1String("edit.zip")
           || nombre == QLatin1String("docu.tif");
}

// What the notes may name: only a request's own files, by their bare name.
bool esArchivoDePedido(const QString& nombre)
{
    // The pattern is anchored at both ends: one prefix, digits, a dot, digits. "h123.4" matches,
    // but anything with a path separator or extra text does not, so a note cannot name any other
    // file.
    static const QRegularExpression patron(QStringLiteral("^(h|z|c|d|hp|zp|cp|dp)[0-9]{1,18}\\.[0-9]{1,18}$"));
    return patron.match(nombre).hasMatch();
}

// Failures that no later attempt mends.
bool sinArreglo(int codigo)
{
    // These are errors of path shape or of renaming across devices. Others, such as a permission
    // error or a full disk, stop the run so that it is tried again later.
    return codigo == EISDIR || codigo == ENOTDIR || codigo == ENOTEMPTY || codigo == EINVAL || codigo == ENAMETOOLONG
           || codigo == ELOOP || codigo == EXDEV;
}

}  // namespace

bool Tdm::AplicarArchivosPendientes()
{
    // Notes of a transaction that has not committed yet wait for it.
    if (!archivosPendientes_ || almacen_.enTransaccion())
        return true;
    struct Nota {
        qint64 id;
        QString operacion, origen, destino;
    };
    QList<Nota> notas;
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT id, operacion, origen, destino FROM kez_archivos ORDER BY id")))
        return true;
    while (q.next())
        notas.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    // Every note is read and the query finished before any file is touched, since the same query
    // object later writes to the tables.
    q.finish();
    // The highest id already dealt with, whether done or set aside. Every note up to it is deleted
    // at the end; -1 means none.
    qint64 hecho = -1;
    QString fallo;
    // Notes that can never be done: set aside (kept, for the record) and
    // told once, so they block nothing.
    QList<std::pair<qint64, QString>> apartadas;
    for (const Nota& n : std::as_const(notas)) {
        const bool mover = n.operacion == QLatin1String("M");
        // A move must take a working copy to a request's file name. A deletion must have no target
        // and name a working copy or a request file. Anything else is set aside without being
        // carried out.
        const bool valida = mover ? esCopiaDeTrabajo(n.origen) && esArchivoDePedido(n.destino)
                                  : n.operacion == QLatin1String("B") && n.destino.isEmpty()
                                        && (esCopiaDeTrabajo(n.origen) || esArchivoDePedido(n.origen));
        if (!valida) {
            apartadas.append({n.id, QStringLiteral("%1 %2 → %3: no es una operación sobre los archivos de un pedido")
                                        .arg(n.operacion, n.origen.left(80), n.destino.left(80))});
            hecho = n.id;
            continue;
        }
        QString e;
        int codigo = 0;
        if (mover) {
            // Already moved when the copy is gone.
            if (QFile::exists(enCarpeta(n.origen)) && !moverArchivo(n.origen, n.destino, &e))
                codigo = errno;
        } else if (::unlink(QFile::encodeName(enCarpeta(n.origen)).constData()) != 0 && errno != ENOENT) {
            codigo = errno;
            e = QString::fromLocal8Bit(std::strerror(codigo));
        }
        // A failure that no retry can mend is set aside and still counts as done. Any other
        // failure stops the loop and keeps that note and every later one, in order, for the next
        // run.
        if (codigo != 0 && sinArreglo(codigo)) {
            apartadas.append({n.id, mover ? QStringLiteral("guardar %1 como %2: %3").arg(n.origen, n.destino, e)
                                          : QStringLiteral("borrar %1: %2").arg(n.origen, e)});
        } else if (codigo != 0) {
            fallo = mover ? QStringLiteral("No se pudo guardar %1 como %2: %3.").arg(n.origen, n.destino, e)
                          : QStringLiteral("No se pudo borrar %1: %2.").arg(n.origen, e);
            break;
        }
        hecho = n.id;
    }
    if (!apartadas.isEmpty()) {
        // The set-aside notes are copied out of kez_archivos here, before the DELETE below removes
        // them from it.
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kez_archivos_apartados (id INTEGER PRIMARY KEY, "
                              "operacion TEXT, origen TEXT, destino TEXT, motivo TEXT)"));
        for (const auto& [id, motivo] : std::as_const(apartadas)) {
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO kez_archivos_apartados (id, operacion, origen, destino, "
                                     "motivo) SELECT id, operacion, origen, destino, ? FROM kez_archivos WHERE id = ?"));
            q.addBindValue(motivo);
            q.addBindValue(id);
            q.exec();
        }
    }
    if (hecho >= 0) {
        // The folder is synced before the notes go, so a crash cannot leave the notes deleted
        // while the renames they record are still not on disk.
        sincronizarCarpeta(carpetaPrograma());
        q.prepare(QStringLiteral("DELETE FROM kez_archivos WHERE id <= ?"));
        q.addBindValue(hecho);
        q.exec();
    }
    // The flag stays raised only after a failure that may still succeed, so the next call reads
    // the table again.
    archivosPendientes_ = !fallo.isEmpty();
    if (!apartadas.isEmpty()) {
        QStringList motivos;
        for (const auto& a : std::as_const(apartadas))
            motivos << a.second;
        Dialogos::actual().mensaje(
            QStringLiteral("Se dejaron de lado anotaciones de archivos que no se pueden cumplir (quedan registradas "
                           "en la tabla kez_archivos_apartados):\r")
                + motivos.join(u'\r'),
            Dialogos::Tipo::Advertencia);
    }
    if (fallo.isEmpty())
        return true;
    Dialogos::actual().mensaje(fallo + QStringLiteral("\rEl pedido está grabado; el archivo se guardará en el "
                                                      "próximo intento (antes de editar otro pedido o al "
                                                      "iniciar el programa)."),
                               Dialogos::Tipo::Error);
    // false tells the caller that a file the committed request needs is not yet in place.
    return false;
}

void Tdm::rescatarCopiasDeTrabajo()
{
    QStringList presentes;
    for (const char* n : {"edit.tif", "edit.zip", "docu.tif"})
        if (QFile::exists(enCarpeta(QString::fromLatin1(n))))
            presentes << QString::fromLatin1(n);
    if (presentes.isEmpty())
        return;
    // A folder of its own for each rescue: never over an earlier one.
    const QString base =
        QStringLiteral("recuperados/") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString carpeta = base;
    // When the timestamped folder already exists, "-2", "-3" and so on are appended until a free
    // name is found.
    for (int n = 2; QDir(carpetaPrograma()).exists(carpeta); ++n)
        carpeta = base + QStringLiteral("-%1").arg(n);
    QDir(carpetaPrograma()).mkpath(carpeta);
    QStringList movidos;
    // A file whose move fails stays where it was and is left out of the message. Nothing is
    // reported when no file moved.
    for (const QString& n : std::as_const(presentes))
        if (moverArchivo(n, carpeta + u'/' + n))
            movidos << n;
    if (movidos.isEmpty())
        return;
    sincronizarCarpeta(carpetaPrograma());
    Dialogos::actual().mensaje(
        QStringLiteral("El programa no se cerró correctamente la última vez. Los archivos de trabajo de un "
                       "pedido que no llegó a grabarse (%1) se guardaron en la carpeta %2.")
            .arg(movidos.join(QStringLiteral(", ")), carpeta),
        Dialogos::Tipo::Informacion);
}

void Tdm::apartarHuerfanos(const QStringList& nombres)
{
    // Files under a number that no stored request has: left by a release
    // that moved files before the row committed. They belong to no one,
    // and above all not to the request that now takes the number.
    for (const QString& n : nombres) {
        // Empty names (a request without its numbers) and files that are not present are skipped.
        if (n.isEmpty() || !QFile::exists(enCarpeta(n)))
            continue;
        QDir(carpetaPrograma()).mkpath(QStringLiteral("huerfanos"));
        // Each orphan gets its own name with the time to the millisecond, plus "-2", "-3" and so
        // on if that name is taken, so no earlier orphan is overwritten. The result of the move is
        // not checked.
        const QString base = QStringLiteral("huerfanos/%1.%2")
                                 .arg(n, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
        QString destino = base;
        for (int k = 2; QFile::exists(enCarpeta(destino)); ++k)
            destino = base + QStringLiteral("-%1").arg(k);
        moverArchivo(n, destino);
    }
}

namespace {
QString nombre(const Dataset* d, const char* prefijo)
{
    // The name is built from C_PED and C_REG of the given dataset: the h, z, c and d names from
    // ped, and the hp, zp, cp and dp names from pedp.
    return nombreArchivoPedido(QString::fromLatin1(prefijo), d->valor(QStringLiteral("C_PED")),
                               d->valor(QStringLiteral("C_REG")));
}
}  // namespace

QString Tdm::ArchivoHuella() const { return nombre(ped, "h"); }
QString Tdm::ArchivoDedos() const { return nombre(ped, "z"); }
QString Tdm::ArchivoContestacion() const { return nombre(ped, "c"); }
QString Tdm::ArchivoDocumentos() const { return nombre(ped, "d"); }
QString Tdm::ArchivoHuellaP() const { return nombre(pedp, "hp"); }
QString Tdm::ArchivoDedosP() const { return nombre(pedp, "zp"); }
QString Tdm::ArchivoContestacionP() const { return nombre(pedp, "cp"); }
QString Tdm::ArchivoDocumentosP() const { return nombre(pedp, "dp"); }

QString Tdm::ImagenesAdjuntas(bool personal) const
{
    // The labels follow this fixed order. For example, if only the ficha and the answer exist, the
    // text is "Imágenes: Ficha, Contestación".
    const std::pair<QString, const char*> archivos[] = {
        {personal ? ArchivoHuellaP() : ArchivoHuella(), "Ficha"},
        {personal ? ArchivoDedosP() : ArchivoDedos(), "Huellas"},
        {personal ? ArchivoDocumentosP() : ArchivoDocumentos(), "Documentos"},
        {personal ? ArchivoContestacionP() : ArchivoContestacion(), "Contestación"},
    };
    QStringList hay;
    for (const auto& [archivo, nombre] : archivos)
        if (!archivo.isEmpty() && QFile::exists(enCarpeta(archivo)))
            hay << QString::fromUtf8(nombre);
    return QStringLiteral("Imágenes: ") + (hay.isEmpty() ? QStringLiteral("ninguna") : hay.join(QStringLiteral(", ")));
}

bool Tdm::AbrirConAsociado(const QString& ruta)
{
    // The result is true whatever the dialog does.
    Dialogos::actual().abrirConAsociado(ruta);
    return true;
}

}  // namespace kez
