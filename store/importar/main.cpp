// kez-importar-dbf CARPETA: brings the dBASE tables of an older
// installation into the store of this program's folder.
#include "common/carpeta.h"
#include "store/importar/importar_dbf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream salida(stdout), errores(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || args[0].startsWith(u'-')) {
        errores << "Uso: kez-importar-dbf CARPETA\n"
                   "Importa las tablas dBASE (PED.DBF, org.DBF...) de CARPETA al almacén kez.sqlite\n"
                   "de la carpeta del programa.\n";
        return 2;
    }
    // A relative folder is meant from where the tool was started, not from the program folder.
    const QString origen = QFileInfo(args[0]).absoluteFilePath();
    kez::fijarCarpetaPrograma(QCoreApplication::applicationDirPath());
    QString informe, error;
    if (!kez::importarDbfEnAlmacen(origen, kez::carpetaPrograma(), &informe, &error)) {
        errores << error << "\nNo se modificó el almacén.\n";
        return 1;
    }
    salida << informe << '\n';
    return 0;
}
