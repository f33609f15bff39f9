#pragma once
#include "common/dialogos.h"
#include "store/tdm.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kez::prueba {

// A program folder of its own with a store made from the demo installation,
// a scripted answerer installed, and the data module created on demand.
class AlmacenTemporal {
public:
    explicit AlmacenTemporal(bool conInstalacion = true);
    ~AlmacenTemporal();

    QString carpeta() const { return dir_.path() + u'/'; }
    QString ruta(const QString& nombre) const { return carpeta() + nombre; }
    // Creates the data module (dmCreate); false when creation ended early.
    // `antesDeCrear` runs on the new module first (as main() wires it).
    bool crearTdm();
    std::function<void(Tdm&)> antesDeCrear;
    Tdm& dm() { return *dm_; }
    // Ends the data module: a clean close keeps the backup and the note.
    void cerrarTdm(bool limpio = true);
    DialogosGuion& dialogos() { return dialogos_; }
    // Inserts an official request and fills every field the record rules
    // require; it stays in insert state.
    bool insertarPedidoCompleto();
    // Runs SQL straight on the store file (the data module closed).
    bool sql(const QString& sentencia);

    // The folder on a small file system of its own (a tmpfs of `bytes`,
    // with the installation copied in again), for full and read-only
    // disks; unmounted when the object goes. Only root can mount one:
    // false otherwise.
    bool montarDisco(qint64 bytes);
    // Fills the disk to the last byte with a file of its own; vaciar
    // removes it.
    bool llenarDisco();
    void vaciarDisco();
    bool discoSoloLectura(bool soloLectura);

private:
    QTemporaryDir dir_;
    DialogosGuion dialogos_;
    std::unique_ptr<Tdm> dm_;
    bool montado_ = false;
};

// The demo installation files of the repository.
QString carpetaInstalacionDemo();
// Copies them into the `instalacion` folder of a program folder.
void copiarInstalacionDemo(const QString& carpetaPrograma);

}  // namespace kez::prueba
