#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Small dBASE tables and memo files written byte by byte, so that the tests
// can also make them wrong on purpose.
namespace kez::prueba::dbf {

struct Campo {
    QByteArray nombre;
    char tipo = 'C';
    int ancho = 10;
    int decimales = 0;
};

class Dbt {
public:
    enum class Formato { III, IV };
    explicit Dbt(Formato formato = Formato::IV, int bloque = 512);
    // Appends a memo; returns its first block.
    quint32 agregar(const QByteArray& datos);
    const QByteArray& bytes() const { return bytes_; }

private:
    Formato formato_;
    int bloque_;
    QByteArray bytes_;
};

struct Tabla {
    quint8 version = 0x03;  // 03 III, 83 III with memos, 8B IV with memos, 8C dBASE 7 with memos
    quint8 idioma = 0x57;  // language driver id
    QByteArray driver;  // dBASE 7 language driver name
    QList<Campo> campos;
    // One raw value per field: text is padded with blanks on the right,
    // numbers and memo pointers on the left.
    QList<QList<QByteArray>> registros;
    QList<int> borrados;  // indexes of records flagged deleted
    std::optional<quint32> registrosDeclarados;
    std::optional<quint16> longitudDeclarada;

    QByteArray bytes() const;
};

// A memo pointer as the field stores it: ten digits, or four bytes.
QByteArray puntero(quint32 bloque, int ancho = 10);
QByteArray cp1252(const QString& texto);
bool escribir(const QString& ruta, const QByteArray& bytes);

}  // namespace kez::prueba::dbf
