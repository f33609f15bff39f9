// Posts official requests with their aliases in a loop and prints each
// committed number: the child that the crash test kills.
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "store/tdm.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kez;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    fijarCarpetaPrograma(QString::fromLocal8Bit(argv[1]));
    DialogosGuion dialogos;
    Dialogos::instalar(&dialogos);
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
        p->setValor(QStringLiteral("C_ORG"), 1);
        p->setValor(QStringLiteral("C_NAC"), 1);
        p->setValor(QStringLiteral("C_SEXO"), QStringLiteral("F"));
        p->setValor(QStringLiteral("C_PRIOR"), 1);
        p->setValor(QStringLiteral("C_TDEL"), 101);
        p->setValor(QStringLiteral("X_APE1"), QStringLiteral("APELLIDO"));
        p->setValor(QStringLiteral("X_NOM1"), QStringLiteral("NOMBRE"));
        p->setValor(QStringLiteral("X_OBS"), QString(200, u'x'));
        dm.PostAutorizado = true;
        if (!p->post())
            return 5;
        const int numero = p->valor(QStringLiteral("C_PED")).toInt();
        dm.sup->insertar();
        dm.sup->setValor(QStringLiteral("X_APE1"), QStringLiteral("ALIAS"));
        dm.sup->setValor(QStringLiteral("X_NOM1"), QStringLiteral("OTRO"));
        if (!dm.sup->post())
            return 6;
        std::printf("%d\n", numero);
        std::fflush(stdout);
    }
}
