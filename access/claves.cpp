#include "access/claves.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kez {

namespace {

bool iniciarSodium()
{
    static const bool listo = sodium_init() >= 0;
    return listo;
}

// Wipes a copy of a clear password when it goes out of scope.
struct BytesSensibles {
    QByteArray b;
    explicit BytesSensibles(const QString& s) : b(s.toUtf8()) {}
    ~BytesSensibles()
    {
        if (!b.isEmpty())
            sodium_memzero(b.data(), static_cast<size_t>(b.size()));
    }
};

}  // namespace

QString hashClave(const QString& clave)
{
    if (!iniciarSodium())
        return {};
    BytesSensibles claro(clave);
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, claro.b.constData(), static_cast<unsigned long long>(claro.b.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QString::fromLatin1(hash);
}

bool verificarHash(const QString& hash, const QString& clave)
{
    if (!iniciarSodium() || !esHashClave(hash))
        return false;
    BytesSensibles claro(clave);
    const QByteArray h = hash.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), claro.b.constData(),
                                    static_cast<unsigned long long>(claro.b.size()))
           == 0;
}

bool esHashClave(const QString& almacenado) { return almacenado.startsWith(QStringLiteral("$argon2id$")); }

SecretosLocales::SecretosLocales(const QString& carpetaPrograma) : carpeta_(carpetaPrograma)
{
    sodium_memzero(clave_, sizeof clave_);
}

SecretosLocales::~SecretosLocales() { sodium_memzero(clave_, sizeof clave_); }

bool SecretosLocales::preparar(QString* error)
{
    if (lista_)
        return true;
    if (!iniciarSodium()) {
        if (error)
            *error = QStringLiteral("No se pudo iniciar la biblioteca criptográfica");
        return false;
    }
    const QByteArray ruta = QFile::encodeName(QDir(carpeta_).filePath(QString::fromLatin1(kArchivoClave)));
    const QString nombre = QString::fromLatin1(kArchivoClave);
    struct stat st {};
    // Only a key that is not there is made anew: one that cannot be read
    // (another account's, a broken link, a device error) is reported and
    // left as it is, or every secret enciphered with it would be lost.
    const bool existe = ::lstat(ruta.constData(), &st) == 0;
    if (!existe && errno != ENOENT) {
        if (error)
            *error = QStringLiteral("No se puede leer el archivo de clave %1: %2")
                         .arg(nombre, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int fd = -1;
    if (existe) {
        fd = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = QStringLiteral("No se puede leer el archivo de clave %1: %2")
                             .arg(nombre, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    // An empty key file holds no key: what an interrupted write of an
    // earlier release left. Nothing enciphered with it can be read anyway.
    const bool vacio = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    if (vacio) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        // First use: a new random key, readable by this account only,
        // written whole beside its place and put there without replacing
        // anything but an empty file.
        unsigned char nueva[sizeof clave_];
        crypto_secretbox_keygen(nueva);
        const QByteArray temporal = ruta + ".tmp";
        ::unlink(temporal.constData());
        fd = ::open(temporal.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool escrita = fd >= 0 && ::write(fd, nueva, sizeof nueva) == static_cast<ssize_t>(sizeof nueva)
                             && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        sodium_memzero(nueva, sizeof nueva);
        const bool enSuLugar = escrita
                               && (vacio ? ::rename(temporal.constData(), ruta.constData()) == 0
                                         : ::link(temporal.constData(), ruta.constData()) == 0);
        ::unlink(temporal.constData());
        if (!enSuLugar) {
            if (error)
                *error = QStringLiteral("No se pudo crear el archivo de clave %1").arg(nombre);
            return false;
        }
        const int carpeta = ::open(QFile::encodeName(carpeta_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (carpeta >= 0) {
            ::fsync(carpeta);
            ::close(carpeta);
        }
        fd = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC);
    }
    const bool leida = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(sizeof clave_)
                       && ::read(fd, clave_, sizeof clave_) == static_cast<ssize_t>(sizeof clave_);
    if (fd >= 0)
        ::close(fd);
    if (!leida) {
        sodium_memzero(clave_, sizeof clave_);
        if (error)
            *error = QStringLiteral("El archivo de clave %1 está dañado").arg(QString::fromLatin1(kArchivoClave));
        return false;
    }
    // A key someone else can read protects nothing.
    if ((st.st_mode & 077) != 0)
        ::chmod(ruta.constData(), 0600);
    lista_ = true;
    return true;
}

QString SecretosLocales::cifrar(const QString& texto, const QString& contexto) const
{
    if (!lista_ || texto.isEmpty())
        return {};
    BytesSensibles claro(texto);
    const QByteArray ad = contexto.toUtf8();
    QByteArray salida(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + claro.b.size()
                          + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(salida.data());
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long largo = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &largo,
        reinterpret_cast<const unsigned char*>(claro.b.constData()), static_cast<unsigned long long>(claro.b.size()),
        reinterpret_cast<const unsigned char*>(ad.constData()), static_cast<unsigned long long>(ad.size()), nullptr,
        nonce, clave_);
    return QString::fromLatin1(kPrefijo) + QString::fromLatin1(salida.toBase64());
}

std::optional<QString> SecretosLocales::descifrar(const QString& almacenado, const QString& contexto) const
{
    if (!lista_ || !esCifrado(almacenado))
        return std::nullopt;
    const auto decodificado = QByteArray::fromBase64Encoding(
        almacenado.mid(int(qstrlen(kPrefijo))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado)
        return std::nullopt;
    const QByteArray* datos = &decodificado.decoded;
    const qsizetype minimo = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    if (datos->size() < minimo)
        return std::nullopt;
    const QByteArray ad = contexto.toUtf8();
    const auto* nonce = reinterpret_cast<const unsigned char*>(datos->constData());
    QByteArray claro(datos->size() - minimo, Qt::Uninitialized);
    unsigned long long largo = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(claro.data()), &largo, nullptr,
            nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
            static_cast<unsigned long long>(datos->size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES),
            reinterpret_cast<const unsigned char*>(ad.constData()), static_cast<unsigned long long>(ad.size()), nonce,
            clave_)
        != 0)
        return std::nullopt;
    const QString r = QString::fromUtf8(claro.constData(), static_cast<qsizetype>(largo));
    sodium_memzero(claro.data(), static_cast<size_t>(claro.size()));
    return r;
}

bool SecretosLocales::esCifrado(const QString& almacenado)
{
    return almacenado.startsWith(QLatin1String(kPrefijo));
}

}  // namespace kez
