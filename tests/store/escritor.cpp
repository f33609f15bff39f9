// Posts official requests with working copies and aliases in a loop, and
// deletes some, printing what it did: the child that the crash test kills.
//   "copias TOKEN"   the working copies of the next request are written
//   "NUMERO TOKEN"   that request committed, with its files
//   "borrando NUMERO" / "borrado NUMERO"  its delete starts / committed
// With "cerrar" after the folder: stores one setting (its process id) and
// closes cleanly, printing "cerrando" before the close and its backup and
// "cerrado" after.
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>
#include <memory>

using namespace kez;

namespace {

bool escribir(const QString& nombre, const QByteArray& datos)
{
    QSaveFile f(enCarpeta(nombre));
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size() && f.commit();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    fijarCarpetaPrograma(QString::fromLocal8Bit(argv[1]));
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
    const QByteArray proceso = QByteArray::number(QCoreApplication::applicationPid());
    if (argc > 2 && qstrcmp(argv[2], "cerrar") == 0) {
        auto modulo = std::make_unique<Tdm>(carpetaPrograma());
        if (!modulo->dmCreate() || !modulo->GuardarConfig(QStringLiteral("kez_prueba"), QString::fromLatin1(proceso)))
            return 3;
        std::printf("cerrando\n");
        std::fflush(stdout);
        modulo.reset();
        std::printf("cerrado\n");
        std::fflush(stdout);
        return 0;
    }
    Tdm dm(carpetaPrograma());
    if (!dm.dmCreate())
        return 3;
    std::printf("listo\n");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        // Through the record rules, as the request window posts.
        Dataset* p = dm.ped;
        if (!p->insertar())
            return 4;
        const QByteArray token = "T" + proceso + "-" + QByteArray::number(i);
        // Sizeable copies, so that a kill can land while they are handled.
        const QByteArray relleno(16 * 1024, 'r');
        if (!escribir(QStringLiteral("edit.zip"), token + " dedos " + relleno)
            || !escribir(QStringLiteral("docu.tif"), token + " documentos " + relleno))
            return 7;
        std::printf("copias %s\n", token.constData());
        std::fflush(stdout);
        p->setValor(QStringLiteral("C_ORG"), 1);
        p->setValor(QStringLiteral("C_NAC"), 1);
        p->setValor(QStringLiteral("C_SEXO"), QStringLiteral("F"));
        p->setValor(QStringLiteral("C_PRIOR"), 1);
        p->setValor(QStringLiteral("C_TDEL"), 101);
        p->setValor(QStringLiteral("X_APE1"), QStringLiteral("APELLIDO"));
        p->setValor(QStringLiteral("X_NOM1"), QStringLiteral("NOMBRE"));
        p->setValor(QStringLiteral("X_OBS"), QString::fromLatin1(token).leftJustified(200, u'x'));
        dm.PostAutorizado = true;
        if (!p->post())
            return 5;
        const int numero = p->valor(QStringLiteral("C_PED")).toInt();
        dm.sup->insertar();
        dm.sup->setValor(QStringLiteral("X_APE1"), QStringLiteral("ALIAS"));
        dm.sup->setValor(QStringLiteral("X_NOM1"), QStringLiteral("OTRO"));
        if (!dm.sup->post())
            return 6;
        std::printf("%d %s\n", numero, token.constData());
        std::fflush(stdout);
        // Every third request is deleted again (answered "Sí").
        if (i % 3 == 2) {
            std::printf("borrando %d\n", numero);
            std::fflush(stdout);
            if (!p->buscarClave(numero) || !p->borrar())
                return 8;
            std::printf("borrado %d\n", numero);
            std::fflush(stdout);
        }
    }
}
