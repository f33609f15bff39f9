// kez-importar-dbf [OPCIONES] CARPETA: brings the dBASE tables of an older
// installation into the store of this program's folder (an installed
// program's data folder).
#include "common/carpeta.h"
#include "common/carpeta_datos.h"
#include "store/importar/importar_dbf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

// Parses the options, then either stores the three scrambler values alone (no folder) or imports
// the folder. Exit code 2 is a usage error, 1 a failed step and 0 success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream salida(stdout), errores(stderr);
    QStringList carpetas;
    std::optional<quint16> clave, m, a;
    bool valido = true;
    for (const QString& arg : app.arguments().mid(1)) {
        // Returns true when arg is this option, so the || chain stops at the first match. A
        // non-number, a value above 65535 or a repeated option marks the command line invalid, and
        // the argument is still consumed.
        auto numero = [&](const char* opcion, std::optional<quint16>& destino) {
            const QString prefijo = QString::fromLatin1(opcion) + u'=';
            if (!arg.startsWith(prefijo))
                return false;
            bool ok = false;
            const uint v = arg.mid(prefijo.size()).toUInt(&ok);
            valido = valido && ok && v <= 0xFFFF && !destino;
            destino = static_cast<quint16>(v);
            return true;
        };
        if (numero("--usu-clave", clave) || numero("--usu-m", m) || numero("--usu-a", a))
            continue;
        // Any other argument starting with a dash is an unknown option.
        if (arg.startsWith(u'-'))
            valido = false;
        else
            carpetas << arg;
    }
    const bool conEscrambler = clave && m && a;
    // Accepted: at most one folder, all three values or none of them, and at least a folder or the
    // values. So the values alone are allowed, but a call with neither is not.
    if (!valido || carpetas.size() > 1 || (clave || m || a) != conEscrambler || (carpetas.isEmpty() && !conEscrambler)) {
        errores << "Uso: kez-importar-dbf [--usu-clave=N --usu-m=N --usu-a=N] CARPETA\n"
                   "Importa las tablas dBASE (PED.DBF, org.DBF...) de CARPETA al almacén kez.sqlite\n"
                   "de la carpeta del programa (la carpeta de datos del usuario cuando el programa\n"
                   "está instalado, o la que indique KEZ_REGIONAL_DATOS).\n"
                   "Los tres valores (0 a 65535) son los del escramblador de contraseñas de la\n"
                   "instalación anterior: sin ellos, sus usuarios no pueden ingresar con su contraseña.\n"
                   "Sin CARPETA, solo se guardan esos tres valores en el almacén existente.\n";
        return 2;
    }
    std::optional<kez::ValoresEscrambler> escrambler;
    if (conEscrambler)
        escrambler = kez::ValoresEscrambler{*clave, *m, *a};
    // A relative folder is meant from where the tool was started, not from the program folder.
    const QString origen = carpetas.isEmpty() ? QString() : QFileInfo(carpetas.first()).absoluteFilePath();
    QString informe, error;
    if (!kez::abrirCarpetaPrograma(QCoreApplication::applicationDirPath(), &error)) {
        errores << error << '\n';
        return 1;
    }
    const QString almacen = QDir::toNativeSeparators(kez::enCarpeta(QStringLiteral("kez.sqlite")));
    // Here *escrambler is set, because the check above requires all three values when no folder is
    // given.
    if (carpetas.isEmpty()) {
        if (!kez::guardarEscramblerEnAlmacen(kez::carpetaPrograma(), *escrambler, &error)) {
            errores << error << "\nNo se modificó el almacén.\nAlmacén: " << almacen << '\n';
            return 1;
        }
        salida << "Se guardaron los valores del escramblador de contraseñas (usu_clave, usu_m, usu_a).\n"
               << "Almacén: " << almacen << '\n';
        return 0;
    }
    // The import also receives escrambler when it was given, so the values are stored along with
    // the tables.
    if (!kez::importarDbfEnAlmacen(origen, kez::carpetaPrograma(), &informe, &error, escrambler)) {
        errores << error << "\nNo se modificó el almacén.\nAlmacén: " << almacen << '\n';
        return 1;
    }
    salida << informe << '\n' << "Almacén: " << almacen << '\n';
    return 0;
}
