#pragma once
#include "exchange/tdmmail.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Composing and reading messages (GMime). GMime's headers stay inside
// mime.cpp: they do not mix with Qt's keywords.
namespace kez::mime {

// What a message says about itself and what it holds.
struct Mensaje {
    FilaCabecera cabecera;   // Index and Bytes are the caller's
    QString bcc;
    QString tipoContenido;   // the message's own MIME type, lower case
    QStringList cuerpo;      // the lines of its text parts
    QList<FilaAdjunto> adjuntos;
};

// Reads a raw message (a whole message, or only its header lines). The
// file is read where it lies; contents are never loaded whole.
bool leerArchivo(const QString& archivo, Mensaje& m, QString& err);
bool leerDatos(const QByteArray& crudo, Mensaje& m, QString& err);

// Saves part `parte` (the `index` of its attachment row) of a raw message,
// decoded, to `destino`.
bool guardarParte(const QString& archivo, int parte, const QString& destino, QString& err);
// Saves every attachment of a multipart/mixed message, or the one file of an
// application/octet-stream message, into `carpeta` (with a trailing
// separator) under its own name. Names that are not plain file names are
// refused before anything is written. `guardados` lists what was written.
// `renombrar` maps each checked name to the one written; `intentos` saves
// are tried per file; `nombreRechazado` tells a refused message (an unsafe name, or
// a message not whole: a multipart without its closing boundary) from a
// failed save.
bool guardarAdjuntos(const QString& archivo, const QString& carpeta, QStringList* guardados, QString& err,
                     const std::function<QString(const QString&)>& renombrar = {}, int intentos = 1,
                     bool* nombreRechazado = nullptr);

// Composes a message into `destino` (CR LF lines, 7-bit transfer encodings).
// Attachments are read from their files while the message is written.
bool componer(const THeaderMsg& cabecera, const QString& remitente, const QString& texto,
              const QStringList& adjuntos, const QString& destino, QString& err);
// Rewrites a raw message for forwarding: " (REENVIO KEZ REGIONAL)" after its
// subject, `direccion` as its only recipient, no copies; parts as they came.
bool reenvio(const QString& archivo, const QString& direccion, const QString& destino, QString& err);

// A text from outside as the activity report and the log may show it:
// control characters written as \xNN.
QString visible(const QString& texto);
// The subject of raw header lines, read as a whole message's header is.
QString asunto(const QByteArray& cabecera);

// A name from outside (attachment or content-disposition) as a plain file
// name: nothing when it has separators, "..", a drive or device name or
// control characters.
std::optional<QString> nombreSimple(const QString& nombre);

// The addresses of a list ("a@b, Name <c@d>; e@f"), bare.
QList<QByteArray> direcciones(const QString& lista);

}  // namespace kez::mime
