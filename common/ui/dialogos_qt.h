#pragma once
#include "common/dialogos.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;
class QTranslator;

namespace kez {

// Loads and installs Qt's own Spanish texts (standard buttons and dialogs),
// whatever the machine's locale. False when the translation is missing.
bool instalarTraduccionEspanol(QTranslator& traductor);

// The dialog seam on screen: Qt message boxes, file dialogs and the
// hourglass, in Spanish.
class DialogosQt : public Dialogos {
public:
    // Messages are parented to the active window, else to `principal`.
    void setVentanaPrincipal(QWidget* principal) { principal_ = principal; }

    void mensaje(const QString& texto, Tipo tipo, const QString& titulo) override;
    Respuesta pregunta(const QString& texto, Tipo tipo, int botones, const QString& titulo) override;
    Respuesta preguntaDestructiva(const QString& texto, Tipo tipo, int botones, const QString& titulo) override;
    int eleccion(const QString& texto, Tipo tipo, const QStringList& opciones,
                 const QString& titulo) override;
    std::optional<QString> entrada(const QString& titulo, const QString& etiqueta,
                                   const QString& valor) override;
    QString abrirArchivo(const QString& titulo, const QString& filtro, const QString& carpeta) override;
    QString guardarArchivo(const QString& titulo, const QString& filtro,
                           const QString& carpeta) override;
    void relojArena(bool activar) override;
    void pitido() override;
    void procesarPintado() override;
    void terminarAplicacion() override;
    std::unique_ptr<Progreso> progreso(const QString& titulo, const QString& etiqueta) override;
    void abrirConAsociado(const QString& ruta) override;

    bool terminacionPedida() const { return terminar_; }

    // A "\r" of the system's texts is a line break on screen.
    static QString enPantalla(const QString& texto);

    // What a box shows of a text and what goes to its detail. Texts from
    // outside (rejection reasons, state lines, server errors) can be of any
    // size: the box shows at most `filas` rows of at most `columnas`
    // characters, without the technical lines ("Detalle técnico: ...") and
    // the operation names of the error chains ("Error SendMail: "); the
    // detail then holds the whole text. The detail is empty when nothing
    // was left out.
    struct TextoCaja {
        QString visible;
        QString detalle;
    };
    static TextoCaja partirTexto(const QString& texto, int filas, int columnas);

private:
    Respuesta preguntar(const QString& texto, Tipo tipo, int botones, const QString& titulo, bool noPorDefecto);
    QWidget* padre() const;
    // Fits the text of a box to the screen it appears on.
    void prepararCaja(QMessageBox& caja, const QString& texto) const;
    QPointer<QWidget> principal_;
    bool terminar_ = false;
};

}  // namespace kez
