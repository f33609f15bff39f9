#pragma once
#include <QString>

#include <optional>

namespace kez {

// User passwords are kept as salted slow hashes (Argon2id), never in a form
// that gives the password back.
QString hashClave(const QString& clave);
bool verificarHash(const QString& hash, const QString& clave);
bool esHashClave(const QString& almacenado);

// Secrets the program must use again (mail and proxy passwords) are stored
// enciphered with a random key of the installation, kept in a file of its
// own readable only by the account that runs the program. `contexto` binds
// a stored text to what it belongs to (a text stored for another context
// does not open).
class SecretosLocales {
public:
    static constexpr auto kArchivoClave = "kez.clave";
    static constexpr auto kPrefijo = "sb1:";

    explicit SecretosLocales(const QString& carpetaPrograma);
    ~SecretosLocales();

    // Reads the key file, creating it the first time; false with the reason.
    bool preparar(QString* error = nullptr);
    QString cifrar(const QString& texto, const QString& contexto) const;
    // Nothing when the text is damaged, of another context or another key.
    std::optional<QString> descifrar(const QString& almacenado, const QString& contexto) const;
    static bool esCifrado(const QString& almacenado);

private:
    QString carpeta_;
    unsigned char clave_[32];
    bool lista_ = false;
};

}  // namespace kez
