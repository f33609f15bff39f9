#pragma once
#include <QHash>
#include <QImage>
#include <QString>

namespace kez {

// The installation's artwork and wording of the printed documents: a logo
// image and a table of texts (key, tab, text; first line a header), found in
// the program folder or in its "instalacion" folder. Missing files leave the
// logo and the texts empty.
class InstalacionInformes {
public:
    static constexpr auto kArchivoLogo = "logo.png";
    static constexpr auto kArchivoTextos = "textos_informes.tsv";

    // Keys of the texts.
    static constexpr auto kEncabezado1 = "encabezado_1";   // ministry, first bold heading line
    static constexpr auto kEncabezado2 = "encabezado_2";   // second bold heading line
    static constexpr auto kRegistro = "registro";          // registry's name under the headings
    static constexpr auto kSitioWeb = "sitio_web";         // registry's web site on the receipt
    static constexpr auto kUrlCert = "url_cert";           // default of the key URL_CERT
    static constexpr auto kVigencia = "vigencia";          // validity sentence of the receipt
    static constexpr auto kContacto = "contacto";          // telephone and e-mail line of the receipt
    static constexpr auto kCiudadCentral = "ciudad_central";  // city heading the postal answer

    InstalacionInformes() = default;
    explicit InstalacionInformes(const QString& carpetaPrograma);

    QString texto(const char* clave) const { return textos_.value(QString::fromLatin1(clave)); }
    const QImage& logo() const { return logo_; }

private:
    QHash<QString, QString> textos_;
    QImage logo_;
};

}  // namespace kez
