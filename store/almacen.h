#pragma once
#include <QSqlDatabase>
#include <QSet>
#include <QString>

namespace kez {

// The store file: one SQLite database in the program folder, its backup of
// the last clean close and the note that tells a clean close from a crash.
class Almacen {
public:
    static constexpr auto kArchivo = "kez.sqlite";
    static constexpr auto kConexion = "kez";

    enum class Apertura { Existente, Nuevo, Fallo };
    // Why the last `abrir` failed: damage (or a store that is missing), a
    // disk that cannot be written (the error says why; nothing was
    // touched) or a new folder without its installation files.
    enum class Causa { Danio, Disco, Instalacion };
    Causa causaFallo() const { return causa_; }
    // The installation files a new store cannot do without that
    // `carpetaInstalacion` lacks (bare names).
    static QStringList archivosDeInstalacionFaltantes(const QString& carpetaInstalacion);

    // Opens (or, when neither the store nor its backup exist, creates and
    // fills from the installation folder) the store of `carpeta`. A new
    // store is built in a temporary file and renamed into place when whole.
    Apertura abrir(const QString& carpeta, QString* error);
    // `limpio`: a checkpoint, the backup (only when the store changed since
    // the last one) and the note of a clean close. Otherwise the file is
    // left exactly as it is: no checkpoint, no backup, no note.
    // `errorCopia`: why the backup of a clean close could not be made.
    void cerrar(bool limpio, QString* errorCopia = nullptr);
    QSqlDatabase db() const;
    bool abierto() const;
    QString ruta() const { return ruta_; }
    QString rutaCopia() const { return ruta_ + QStringLiteral(".bak"); }
    // Whether the connection is inside a transaction that has not committed.
    bool enTransaccion() const;
    // Whether the last close was clean and its backup is still the one it made.
    bool copiaVigente() const { return copiaVigente_; }

    // Puts the backup of the last clean close in place of the store (which
    // must be closed): the store and any -wal/-shm beside it are moved aside
    // (their new names in `apartados`), the backup copied through SQLite's
    // backup API into a temporary file that is renamed into place.
    static bool restaurarCopia(const QString& carpeta, QStringList* apartados, QString* error);

    // Whether the last run did not close cleanly or the file changed since:
    // only then is a full check worth its cost.
    bool requiereVerificacion() const { return requiereVerificacion_; }
    void setRequiereVerificacion(bool v) { requiereVerificacion_ = v; }

    // Creates every missing table with its indexes; loads the installation
    // files of `carpetaInstalacion` into the new ones. One transaction.
    static bool crearEsquema(QSqlDatabase db, const QString& carpetaInstalacion, QString* error);
    // The same inside the caller's transaction; `creadas` gets the new
    // tables' names and whether an installation file filled each.
    struct TablaCreada {
        QString nombre;
        bool deInstalacion = false;
    };
    static bool crearTablasFaltantes(QSqlDatabase db, const QString& carpetaInstalacion,
                                     QList<TablaCreada>* creadas, QString* error);
    // Copies the open store to `destino` with SQLite's online backup.
    bool copiarA(const QString& destino, QString* error) const;
    // Counts the requests a store file holds; -1 when unreadable.
    static qint64 contarPedidos(const QString& archivo, const QString& tabla);

private:
    bool crearNuevo(const QString& carpeta, QString* error);
    bool abrirConexion(QString* error);

    QString ruta_;
    bool requiereVerificacion_ = false;
    bool copiaVigente_ = false;
    QString huellaAlAbrir_;
    Causa causa_ = Causa::Danio;
    int codigoFallo_ = 0;
};

// A name as an SQL identifier, quoted: any text stays a name.
QString identificadorSql(const QString& nombre);
// The names of a table's columns, in upper case; empty when it has none.
QSet<QString> columnasDeTabla(const QSqlDatabase& db, const QString& tabla);

// Creates (or empties) a file readable and writable by its owner only.
bool crearArchivoPrivado(const QString& ruta);
// Makes a rename or a new file in `carpeta` survive a power cut.
void sincronizarCarpeta(const QString& carpeta);

// Loads one installation text file (tab-separated, first line the column
// names, empty cell = no value) into its table.
bool cargarArchivoInstalacion(QSqlDatabase db, const QString& archivo, const QString& tabla,
                              QString* error);

}  // namespace kez
