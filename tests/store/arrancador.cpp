// Starts the data module of a program folder as main() does, with a scripted
// answerer, and prints what the operator was told: the child that the
// start-up tests run as another account.
//   "mensaje TEXTO"     every message and question, in order ("\r" as "\\r")
//   "terminado"         the start asked the program to end
//   "creado"            the creation went through every step
//   "clave TEXTO"       afterwards, the mail password as a reception reads it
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
    bool creado = false;
    QString clave;
    {
        Tdm dm(carpetaPrograma());
        creado = dm.dmCreate();
        if (creado)
            clave = dm.ClaveCorreo();
    }
    for (const auto& m : dialogos.mensajes) {
        QString t = m.texto;
        t.replace(u'\r', QStringLiteral("\\r"));
        std::printf("mensaje %s\n", t.toUtf8().constData());
    }
    if (dialogos.terminado)
        std::printf("terminado\n");
    if (creado)
        std::printf("creado\nclave %s\n", clave.toUtf8().constData());
    Dialogos::instalar(nullptr);
    return 0;
}
