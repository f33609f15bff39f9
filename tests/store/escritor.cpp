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
        Dataset* p = dm.ped;
        if (!p->insertar() || !dm.AsignarNumero(p, QStringLiteral("C_PED")))
            return 4;
        const int numero = p->valor(QStringLiteral("C_PED")).toInt();
        p->setValor(QStringLiteral("X_APE1"), QStringLiteral("APELLIDO%1").arg(numero));
        p->setValor(QStringLiteral("X_NOM1"), QStringLiteral("NOMBRE%1").arg(numero));
        p->setValor(QStringLiteral("X_OBS"), QString(200, u'x'));
        if (!p->post())
            return 5;
        dm.sup->insertar();
        dm.sup->setValor(QStringLiteral("C_PED"), numero);
        dm.sup->setValor(QStringLiteral("X_APE1"), QStringLiteral("ALIAS%1").arg(numero));
        if (!dm.sup->post())
            return 6;
        std::printf("%d\n", numero);
        std::fflush(stdout);
    }
}
