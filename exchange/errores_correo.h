#pragma once
#include <QString>

namespace kez {

// What the operator reads when a mail transfer fails: a Spanish sentence
// that says what happened and names the server ("host:puerto"), then the
// library's own words on a technical-detail line for the log and the
// detail of the message box.
QString textoErrorCorreo(int codigoCurl, const QString& servidor, const QString& textoLibreria);

}  // namespace kez
