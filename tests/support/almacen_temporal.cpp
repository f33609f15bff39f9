/*
 * Builds the temporary program folder the tests run in. The constructor may copy the demo .tsv
 * files in, then points the program at the folder and installs the scripted answerer; the
 * destructor closes the data module, removes the answerer and detaches any tmpfs. montarDisco
 * mounts a sized tmpfs over the folder and copies the installation again, because the mount hides
 * what was there. crearTdm builds the data module, and sql opens the store file through a
 * connection of its own.
 */
#include "tests/support/almacen_temporal.h"

#include "common/carpeta.h"
#include "imaging/reglas/reglas_imagen.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <sys/mount.h>

namespace kez::prueba {

QString carpetaInstalacionDemo() { return QStringLiteral(KEZ_SOURCE_DIR "/instalacion/demo"); }

void copiarInstalacionDemo(const QString& carpetaPrograma)
{
    const QDir destino(carpetaPrograma);
    destino.mkpath(QStringLiteral("instalacion"));
    const QDir demo(carpetaInstalacionDemo());
    for (const auto& f : demo.entryList({QStringLiteral("*.tsv")}, QDir::Files))
        QFile::copy(demo.filePath(f), destino.filePath(QStringLiteral("instalacion/") + f));
}

AlmacenTemporal::AlmacenTemporal(bool conInstalacion)
{
    if (conInstalacion)
        copiarInstalacionDemo(carpeta());
    fijarCarpetaPrograma(carpeta());
    Dialogos::instalar(&dialogos_);
}

AlmacenTemporal::~AlmacenTemporal()
{
    cerrarTdm(true);
    Dialogos::instalar(nullptr);
    if (montado_) {
        // The working directory leaves the folder before the lazy detach, so this process does not
        // keep the mount busy; MNT_DETACH finishes the unmount once nothing uses it.
        QDir::setCurrent(QDir::tempPath());
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
}

bool AlmacenTemporal::montarDisco(qint64 bytes)
{
    const QByteArray opciones = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, opciones.constData()) != 0)
        return false;
    montado_ = true;
    copiarInstalacionDemo(carpeta());
    fijarCarpetaPrograma(carpeta());
    return true;
}

bool AlmacenTemporal::llenarDisco()
{
    QFile relleno(ruta(QStringLiteral("relleno")));
    if (!relleno.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray bloque(4096, 'x');
    // Unbuffered 4096-byte blocks go on until a write comes back short or fails, which on the
    // tmpfs means no space is left; the file stays, and true only means it could be opened.
    while (relleno.write(bloque) == bloque.size()) {
    }
    return true;
}

void AlmacenTemporal::vaciarDisco() { QFile::remove(ruta(QStringLiteral("relleno"))); }

bool AlmacenTemporal::discoSoloLectura(bool soloLectura)
{
    // Remounts the same tmpfs with only the read-only flag changed, so it needs the mount
    // montarDisco made.
    return ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                   MS_REMOUNT | (soloLectura ? MS_RDONLY : 0), nullptr)
           == 0;
}

bool AlmacenTemporal::crearTdm()
{
    dm_ = std::make_unique<Tdm>(carpeta());
    // The image rules the program installs.
    dm_->reglasImagen = {&kez::CheckCardImage, &kez::CheckDocumentImage};
    // The hook runs after the rules are set, so it can replace them, and before dmCreate.
    if (antesDeCrear)
        antesDeCrear(*dm_);
    return dm_->dmCreate();
}

void AlmacenTemporal::cerrarTdm(bool limpio)
{
    if (!dm_)
        return;
    if (limpio)
        dm_.reset();
    else {
        dm_->cerrarAlmacen(false);
        dm_.reset();
    }
}

bool AlmacenTemporal::insertarPedidoCompleto()
{
    Dataset* p = dm_->ped;
    // If the dataset will not enter insert state, no field is set.
    if (!p->insertar())
        return false;
    p->setValor(QStringLiteral("C_ORG"), 1);
    p->setValor(QStringLiteral("C_NAC"), 1);
    p->setValor(QStringLiteral("C_SEXO"), QStringLiteral("M"));
    p->setValor(QStringLiteral("X_APE1"), QStringLiteral("PEREZ"));
    p->setValor(QStringLiteral("X_NOM1"), QStringLiteral("JUAN"));
    p->setValor(QStringLiteral("C_PRIOR"), 1);
    p->setValor(QStringLiteral("C_TDEL"), 101);
    return true;
}

bool AlmacenTemporal::sql(const QString& sentencia)
{
    const QString nombre = QStringLiteral("prueba_sql");
    bool bien = false;
    {
        // The handle lives in an inner scope so it is destroyed before removeDatabase, which
        // otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        db.setDatabaseName(ruta(QStringLiteral("kez.sqlite")));
        if (db.open()) {
            QSqlQuery q(db);
            bien = q.exec(sentencia);
            if (!bien)
                qWarning() << sentencia << q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nombre);
    return bien;
}

}  // namespace kez::prueba
