#pragma once
#include <QString>

namespace kez {

class Dataset;
class TFDigFich;
class TFImgDig;
class TFped;
struct VentanasPedidoOficial;
class Tdm;

// What a request window does around the card window: the stored card is
// shown, and a new card or changed classifications go into the record's
// working copy (edit.tif) and fields, for the record rules to store.
// `fichaGuardada` is the request's card file (a bare name, empty for a new
// request); `contador` is the window's counter of temporary copies.
void digitalizarFichaPedido(Tdm& dm, Dataset& tabla, const QString& fichaGuardada, bool soloLectura,
                            TFDigFich& ventana, int& contador);

// The same around the document window: a changed document becomes the
// working copy docu.tif.
void documentacionPedido(Dataset& tabla, const QString& documentosGuardados, TFImgDig& ventana, int& contador);

// The card and document commands of the official request window, set into
// what the window is given.
void conectarEscaneoOficial(VentanasPedidoOficial& v, Tdm& dm, TFped& fped, TFDigFich& ficha, TFImgDig& documentos);

// The installation settings of the sample card taken with Shift+Ctrl.
inline const char* const kClaveFichaPruebaTif = "ficha_prueba_tif";
inline const char* const kClaveFichaPruebaBmp = "ficha_prueba_bmp";

}  // namespace kez
