#include "store/ui/edicion_datos.h"

#include "common/dialogos.h"
#include "store/ui/enlace_campo.h"

namespace kez {

namespace {
constexpr int kLargoFecha = 10;  // dd/MM/yyyy
constexpr int kSinLimite = 32767;
}  // namespace

EdicionDatos::EdicionDatos(FuenteDatos* fuente, const QString& campo, QWidget* parent)
    : QLineEdit(parent), enlace_(new EnlaceCampo(fuente, campo, this)),
      validador_(new ValidadorCampo(ValidadorCampo::Admite::Todo, ValidadorCampo::Caso::Igual, this))
{
    setValidator(validador_);
    connect(enlace_, &EnlaceCampo::mostrar, this, &EdicionDatos::mostrar);
    connect(enlace_, &EnlaceCampo::estadoCambiado, this, &EdicionDatos::actualizarSoloLectura);
    connect(enlace_, &EnlaceCampo::estructuraCambiada, this, &EdicionDatos::configurar);
    connect(this, &QLineEdit::textEdited, this, &EdicionDatos::alEditar);
    connect(this, &QLineEdit::editingFinished, this, &EdicionDatos::alTerminar);
    configurar();
    actualizarSoloLectura();
    mostrar();
}

EdicionDatos::~EdicionDatos() = default;

FuenteDatos* EdicionDatos::fuente() const { return enlace_->fuente(); }
QString EdicionDatos::campo() const { return enlace_->campo(); }

void EdicionDatos::setMayusculas(bool mayusculas)
{
    validador_->setCaso(mayusculas ? ValidadorCampo::Caso::Mayusculas : ValidadorCampo::Caso::Igual);
    mostrar();
}

void EdicionDatos::setLargoMaximo(int largo)
{
    largoMaximo_ = largo;
    configurar();
}

void EdicionDatos::setSoloLectura(bool soloLectura)
{
    soloLecturaFija_ = soloLectura;
    // Seen by the windows' tab order: not a field to start in.
    setProperty("kezSoloLectura", soloLectura);
    actualizarSoloLectura();
}

bool EdicionDatos::mayusculas() const { return validador_->caso() == ValidadorCampo::Caso::Mayusculas; }

void EdicionDatos::configurar()
{
    const DefCampo* def = enlace_->definicion();
    if (!def)
        return;
    switch (def->tipo) {
    case TipoCampo::Texto: {
        // The store's width, which a widened table may have changed.
        const int ancho = enlace_->dataset()->ancho(campo());
        setMaxLength(ancho > 0 ? ancho : kSinLimite);
        validador_->setAdmite(ValidadorCampo::Admite::Todo);
        break;
    }
    case TipoCampo::Fecha:
        setMaxLength(kLargoFecha);
        validador_->setAdmite(ValidadorCampo::Admite::Fecha);
        break;
    case TipoCampo::Entero:
    case TipoCampo::Numero: {
        // As many characters as the field has digits (a sign takes one, as
        // in a dBASE numeric field).
        const int ancho = enlace_->dataset()->ancho(campo());
        setMaxLength(ancho > 0 ? ancho : (def->ancho > 0 ? def->ancho : kSinLimite));
        validador_->setAdmite(def->tipo == TipoCampo::Entero ? ValidadorCampo::Admite::Entero
                                                             : ValidadorCampo::Admite::Numero);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    default: break;
    }
    // The window's own limit holds whatever width the store gives.
    if (largoMaximo_ > 0 && maxLength() > largoMaximo_)
        setMaxLength(largoMaximo_);
}

void EdicionDatos::actualizarSoloLectura() { setReadOnly(soloLecturaFija_ || !enlace_->modificable()); }

void EdicionDatos::mostrar()
{
    // What the record holds, as it is stored and sent: an upper-case field
    // turns only what is typed into upper case.
    const QString t = enlace_->texto();
    if (text() == t)
        return;
    // The validator would turn a stored lower-case letter to upper case.
    setValidator(nullptr);
    setText(t);
    setValidator(validador_);
    // A value wider than its box shows its start ("Normal", not "lormal").
    if (!hasFocus())
        setCursorPosition(0);
}

void EdicionDatos::alEditar(const QString& texto)
{
    if (!enlace_->comenzarCambio()) {
        mostrar();
        return;
    }
    enlace_->escribir(texto);
}

bool EdicionDatos::validar()
{
    const DefCampo* def = enlace_->definicion();
    // A date that does not parse would be lost without a word. The text
    // stays as typed and the cursor stays in the field, so the operator
    // corrects it rather than typing it again.
    if (def && def->tipo == TipoCampo::Fecha && enlace_->activo() && !isReadOnly()
        && !text().trimmed().isEmpty() && enlace_->valor().isNull()) {
        const QString escrito = text();
        Dialogos::actual().mensaje(QStringLiteral("'%1' no es una fecha válida").arg(escrito),
                                   Dialogos::Tipo::Error);
        setFocus(Qt::OtherFocusReason);
        selectAll();
        return false;
    }
    return true;
}

void EdicionDatos::alTerminar()
{
    if (validar())
        mostrar();
}

}  // namespace kez
