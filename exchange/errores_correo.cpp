/*
 * Turns a failed mail transfer into the operator's message. The message is a Spanish sentence
 * chosen by the libcurl result code that names the server, followed by the library's own text on a
 * technical-detail line. Codes are grouped by what the operator can do about them: a bad address,
 * a host that cannot be found or reached, rejected credentials, certificate or encryption
 * failures, a cut connection, or local read, write or memory trouble. Any code not listed gets a
 * generic sentence.
 */
#include "exchange/errores_correo.h"

#include "common/detalle_tecnico.h"

#include <curl/curl.h>

namespace kez {

namespace {

// Picks the sentence for a libcurl code, and `s` is the server text put at %1. The int is cast
// back to CURLcode so the cases can use the library's constants. Codes with the same remedy share
// one sentence: CURLE_COULDNT_RESOLVE_PROXY and CURLE_COULDNT_CONNECT both say only that the
// connection failed.
QString frase(int codigo, const QString& s)
{
    switch (static_cast<CURLcode>(codigo)) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("La dirección del servidor de correo «%1» no es válida: revise la configuración de la "
                              "cuenta.")
            .arg(s);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("No se encontró el servidor de correo %1: el nombre no existe o no hay red.").arg(s);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("No se pudo conectar con el servidor de correo %1.").arg(s);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("El servidor de correo %1 no respondió a tiempo.").arg(s);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("El servidor de correo %1 rechazó el usuario o la contraseña de la cuenta.").arg(s);
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("El servidor de correo %1 negó el acceso a la cuenta.").arg(s);
    // Certificate failures are kept apart from the other TLS failures below. Their sentence says
    // the connection was not secure and was not used, not merely that it failed.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QStringLiteral("No se pudo comprobar el certificado del servidor de correo %1: la conexión no es segura "
                              "y no se usó.")
            .arg(s);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return QStringLiteral("No se pudo establecer la conexión cifrada con el servidor de correo %1.").arg(s);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("El servidor de correo %1 no ofrece la conexión cifrada que pide la configuración.").arg(s);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Se cortó la comunicación con el servidor de correo %1 o éste rechazó la operación.").arg(s);
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("El servidor de correo %1 dio una respuesta que no se entiende.").arg(s);
    case CURLE_QUOTE_ERROR:
        return QStringLiteral("El servidor de correo %1 rechazó la orden.").arg(s);
    case CURLE_READ_ERROR:
        return QStringLiteral("No se pudo leer el mensaje que se enviaba al servidor de correo %1.").arg(s);
    case CURLE_WRITE_ERROR:
        return QStringLiteral("No se pudo guardar lo recibido del servidor de correo %1.").arg(s);
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Se interrumpió la comunicación con el servidor de correo %1.").arg(s);
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("No hay memoria suficiente para hablar con el servidor de correo %1.").arg(s);
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("El servidor de correo %1 no acepta un mensaje de ese tamaño.").arg(s);
    default: break;
    }
    // Any other code reaches this line, 0 included, and gets the generic sentence.
    return QStringLiteral("Falló la comunicación con el servidor de correo %1.").arg(s);
}

}  // namespace

// The empty-host check runs before the code is looked at. A server text that is empty or only a
// port, such as ":465", means no host was configured, so the "no server given" sentence replaces
// whatever the code says.
QString textoErrorCorreo(int codigoCurl, const QString& servidor, const QString& textoLibreria)
{
    // No host at all: nothing was reached, whatever the library calls it.
    const QString f = servidor.isEmpty() || servidor.startsWith(u':')
                          ? QStringLiteral("No se indicó el servidor de correo: revise la configuración de la cuenta.")
                          : frase(codigoCurl, servidor);
    // The sentence and the detail line are joined with no separator here, so any line break
    // between them must come from lineaDetalleTecnico.
    return f + lineaDetalleTecnico(textoLibreria);
}

}  // namespace kez
