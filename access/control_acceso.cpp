#include "access/control_acceso.h"

#include "access/claves.h"
#include "access/encrypt_it.h"
#include "common/dialogos.h"
#include "store/tdm.h"

namespace kez {

namespace {
const QString kLogin = QStringLiteral("C_LOGIN");
const QString kClave = QStringLiteral("C_CLAVE");
}  // namespace

bool ControlAcceso::claveCorrecta(const QString& usuario, const QString& clave, bool reescribir)
{
    Dataset* usu = dm_.usu;
    // A name without its row is a failure, the empty name included.
    if (usuario.isEmpty() || !usu->localizar(kLogin, usuario))
        return false;
    // Names compare exactly: a stored "Admin" is not the typed "admin".
    if (usu->texto(kLogin) != usuario)
        return false;
    if (usu->esNulo(kClave))
        return clave == usuario;
    const QVariant guardada = usu->valor(kClave);
    if (guardada.typeId() != QMetaType::QByteArray && esHashClave(guardada.toString()))
        return verificarHash(guardada.toString(), clave);
    const bool bien = claveEscramblada(guardada, clave, dm_.claveUsuarios());
    if (bien && reescribir && usu->editar()) {
        usu->setValor(kClave, hashClave(clave));
        if (!usu->post())
            usu->cancelar();
    }
    return bien;
}

ControlAcceso::Ingreso ControlAcceso::intentar(const QString& usuario, const QString& clave)
{
    Dialogos& dlg = Dialogos::actual();
    UsuarioActual = usuario;
    if (claveCorrecta(usuario, clave, true)) {
        aceptado_ = true;
        if (clave == usuario || clave.isEmpty())
            dlg.mensaje(QStringLiteral("Para mayor seguridad, conviene que cambie su contraseña"),
                        Dialogos::Tipo::Consejo);
        return Ingreso::Aceptado;
    }
    if (++fallos_ >= 3) {
        dlg.pitido();
        dlg.mensaje(QStringLiteral("Intento de ingreso no autorizado"), Dialogos::Tipo::Advertencia);
        return Ingreso::Bloqueado;
    }
    dlg.mensaje(QStringLiteral("Usuario y/o contraseña incorrectos"), Dialogos::Tipo::Advertencia);
    return Ingreso::Rechazado;
}

bool ControlAcceso::cambiarClave(const QString& actual, const QString& nueva, const QString& confirmacion)
{
    Dialogos& dlg = Dialogos::actual();
    auto error = [&](const QString& texto) {
        dlg.mensaje(texto, Dialogos::Tipo::Error, QStringLiteral("Error"));
        return false;
    };
    // Without a login there is no current password but the empty one; the
    // missing user is reported below.
    const bool actualBien =
        UsuarioActual.isEmpty() ? actual.isEmpty() : claveCorrecta(UsuarioActual, actual, false);
    if (!actualBien)
        return error(QStringLiteral("La contraseña actual es incorrecta"));
    if (nueva == actual)
        return error(QStringLiteral("La contraseña actual y la nueva son iguales"));
    if (nueva.isEmpty())
        return error(QStringLiteral("La contraseña no puede ser vacía"));
    if (nueva != confirmacion)
        return error(QStringLiteral("Las nuevas contraseñas no coinciden"));
    Dataset* usu = dm_.usu;
    if (UsuarioActual.isEmpty()
        || (usu->texto(kLogin).toLower() != UsuarioActual && !usu->localizar(kLogin, UsuarioActual)))
        return error(QStringLiteral("Error: usuario no encontrado"));
    const QString hash = hashClave(nueva);
    if (hash.isEmpty() || !usu->editar())
        return error(QStringLiteral("No se pudo cambiar la contraseña"));
    usu->setValor(kClave, hash);
    if (!usu->post()) {
        const QString e = usu->ultimoError();
        usu->cancelar();
        return error(e);
    }
    dlg.mensaje(QStringLiteral("Se cambió la contraseña exitosamente"), Dialogos::Tipo::Informacion);
    return true;
}

bool ControlAcceso::limpiarClave()
{
    Dataset* usu = dm_.usu;
    if (usu->vacio())
        return false;
    if (Dialogos::actual().preguntaDestructiva(
            QStringLiteral("¿Está seguro que desea limpiar\rla contraseña de este usuario?"),
            Dialogos::Tipo::Confirmacion, Dialogos::BotonSi | Dialogos::BotonNo, QStringLiteral("Confirmar"))
        != Dialogos::Respuesta::Si)
        return false;
    if (!usu->editar())
        return false;
    usu->setNulo(kClave);
    if (!usu->post()) {
        usu->cancelar();
        return false;
    }
    return true;
}

}  // namespace kez
