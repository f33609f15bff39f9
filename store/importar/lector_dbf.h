#pragma once
#include "store/importar/memo_dbt.h"

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QVariantList>

#include <memory>

namespace kez::importar {

struct CampoDbf {
    QString nombre;
    char tipo = 'C';  // the dBASE type letter: C N F D L M B G
    int ancho = 0;
    int decimales = 0;
    int desplazamiento = 0;  // from the start of the record, past the deletion flag

    bool esMemo() const { return tipo == 'M' || tipo == 'B' || tipo == 'G'; }
    // The declared type of its column in the store: CHAR(n), NUMERIC(n), DATE...
    QString tipoSql() const;
};

// One dBASE table (III, IV, 5 or 7) with its memo file, read through
// shapelib after its header has been checked against the file.
class LectorDbf {
public:
    LectorDbf();
    ~LectorDbf();
    LectorDbf(const LectorDbf&) = delete;
    LectorDbf& operator=(const LectorDbf&) = delete;

    // Opens and checks `ruta`; the memo file is looked for beside it.
    // The error is the reason alone, without the file's name.
    bool abrir(const QString& ruta, QString* error);
    QString nombre() const { return nombre_; }
    const QList<CampoDbf>& campos() const { return campos_; }
    int registros() const { return registros_; }
    // The code page the text is read with, and a note when it was guessed.
    QString paginaCodigos() const { return pagina_; }
    QString nota() const { return nota_; }

    // Record `i` (from 0): one value per field, ready to bind (NULL, text,
    // ISO date, 0/1, number, bytes). Deleted records come back with
    // *borrado set and no values.
    bool leer(int i, QVariantList* valores, bool* borrado, QString* error);
    // A text field read as the exact bytes of the file (trailing blanks and
    // NULs included; no value when it holds nothing else), not as text.
    void setBytesExactos(const QString& campo) { bytesExactos_ << campo.toUpper(); }

private:
    struct Interno;
    bool leerMemo(int registro, const CampoDbf& c, const char* crudo, QVariant* valor, QString* error);
    QVariant texto(const char* crudo, int ancho);

    std::unique_ptr<Interno> d_;
    QString nombre_;
    QList<CampoDbf> campos_;
    int registros_ = 0;
    QString pagina_, nota_;
    QStringDecoder decodificador_;
    QStringList bytesExactos_;
    // The memo file: found when the table opens, opened at the first memo.
    QString rutaDbt_, nombreDbtEsperado_;
    LectorDbt::Formato formatoDbt_ = LectorDbt::Formato::DbaseIII;
    std::unique_ptr<LectorDbt> dbt_;
};

}  // namespace kez::importar
