#pragma once
#include "common/dialogos.h"
#include "store/dataset.h"
#include "store/fuente_datos.h"

#include <memory>

namespace kez::prueba {

// A store in memory with the table "prueba" (a code, a name of 10, a date, a
// flag, a list key and its lookup) of `filas` rows, the list table "lista"
// (1 UNO, 2 DOS, 3 TRES), both open, and a scripted answerer installed.
// Row i (1-based) holds code i, name "NOMBRE i", date 01/01/2024 + i days,
// flag i odd, list key 1 + i mod 3.
class TablaPrueba {
public:
    explicit TablaPrueba(int filas = 3);
    ~TablaPrueba();

    Dataset& tabla() { return *tabla_; }
    Dataset& lista() { return *lista_; }
    FuenteDatos* fuente(bool autoEdicion) { return autoEdicion ? auto_.get() : manual_.get(); }
    DialogosGuion& dialogos() { return dialogos_; }
    QString conexion() const { return conexion_; }
    // Runs SQL on the store.
    bool sql(const QString& sentencia);
    // A post of a record named "FALLA" fails in the store itself.
    void fallarAlGuardar();

private:
    QString conexion_;
    DialogosGuion dialogos_;
    std::unique_ptr<Dataset> tabla_, lista_;
    std::unique_ptr<FuenteDatos> auto_, manual_;
};

}  // namespace kez::prueba
