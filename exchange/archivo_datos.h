#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kez {

// Windows code page 1252, the text of every data file exchanged with the
// central unit.
QString deWindows1252(const QByteArray& bytes);
// Nothing when some character has no place in the code page; `invalido`
// then holds the first such character.
std::optional<QByteArray> aWindows1252(const QString& texto, QString* invalido = nullptr);

// A data file as the central unit reads it: a section header, then
// key=value lines, CR LF, in Windows-1252. A value that cannot travel (a
// character outside the code page, a line break or another control
// character) makes the whole file fail with a message naming its key.
class EscritorDatos {
public:
    void seccion(const QString& nombre);
    void linea(const QString& clave, const QString& valor, const QString& igual = QStringLiteral("="));
    bool valido() const { return error_.isEmpty(); }
    // The Spanish message for the operator; empty while the file is valid.
    QString error() const { return error_; }
    QByteArray bytes() const { return bytes_; }

private:
    bool agregar(const QString& texto, const QString& clave);
    QByteArray bytes_;
    QString error_;
};

// Writes a working file whole (a temporary file renamed over it).
bool guardarArchivoTrabajo(const QString& ruta, const QByteArray& datos, QString* error);

// An INI-style data file received from the central unit. Sections and keys
// compare without letter case; the first key of a name counts;
// values are trimmed and lose one pair of enclosing quotes.
class LectorDatos {
public:
    explicit LectorDatos(const QByteArray& bytes);
    static std::optional<LectorDatos> abrir(const QString& ruta);

    bool tiene(const QString& seccion, const QString& clave) const;
    QString texto(const QString& seccion, const QString& clave, const QString& def = {}) const;
    // A whole number: optional sign and decimal digits within 32 bits; `def`
    // otherwise.
    int entero(const QString& seccion, const QString& clave, int def = 0) const;

private:
    struct Entrada {
        QString seccion, clave, valor;
    };
    const Entrada* buscar(const QString& seccion, const QString& clave) const;
    QList<Entrada> entradas_;
};

}  // namespace kez
