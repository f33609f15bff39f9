#include "common/dialogos.h"

namespace kez {

namespace {
DialogosGuion silencioso;
Dialogos* instalado = nullptr;
}  // namespace

Dialogos& Dialogos::actual() { return instalado ? *instalado : silencioso; }
void Dialogos::instalar(Dialogos* d) { instalado = d; }

QString Dialogos::tituloDe(Tipo tipo)
{
    switch (tipo) {
    case Tipo::Advertencia: return QStringLiteral("Advertencia");
    case Tipo::Error: return QStringLiteral("Error");
    case Tipo::Confirmacion: return QStringLiteral("Confirmar");
    case Tipo::Informacion: return QStringLiteral("Información");
    case Tipo::Consejo: return QStringLiteral("Consejo");
    case Tipo::Simple: break;
    }
    return QStringLiteral("KEZ - Regional");
}

void DialogosGuion::mensaje(const QString& texto, Tipo tipo, const QString& titulo)
{
    mensajes.append({texto, tipo, titulo.isEmpty() ? tituloDe(tipo) : titulo});
}

Dialogos::Respuesta DialogosGuion::pregunta(const QString& texto, Tipo tipo, int botones,
                                            const QString& titulo)
{
    mensajes.append({texto, tipo, titulo.isEmpty() ? tituloDe(tipo) : titulo});
    if (!respuestas.empty()) {
        const Respuesta r = respuestas.front();
        respuestas.pop_front();
        return r;
    }
    return (botones & BotonSi) ? Respuesta::Si : Respuesta::Ok;
}

Dialogos::Respuesta DialogosGuion::preguntaDestructiva(const QString& texto, Tipo tipo, int botones,
                                                       const QString& titulo)
{
    const Respuesta r = pregunta(texto, tipo, botones, titulo);
    mensajes.last().noPorDefecto = true;
    return r;
}

int DialogosGuion::eleccion(const QString& texto, Tipo tipo, const QStringList& opciones, const QString& titulo)
{
    mensajes.append({texto, tipo, titulo.isEmpty() ? tituloDe(tipo) : titulo});
    opcionesOfrecidas.append(opciones);
    if (elecciones.empty())
        return -1;
    const int r = elecciones.front();
    elecciones.pop_front();
    return r < opciones.size() ? r : -1;
}

std::optional<QString> DialogosGuion::entrada(const QString&, const QString&, const QString& valor)
{
    if (entradas.empty())
        return valor;
    const bool hay = entradas.front().has_value();
    const QString texto = entradas.front().value_or(QString());
    entradas.pop_front();
    return hay ? std::optional<QString>(texto) : std::nullopt;
}

QString DialogosGuion::abrirArchivo(const QString&, const QString&, const QString&)
{
    if (archivos.empty())
        return {};
    QString r = archivos.front();
    archivos.pop_front();
    return r;
}

QString DialogosGuion::guardarArchivo(const QString& t, const QString& f, const QString& c)
{
    return abrirArchivo(t, f, c);
}

std::unique_ptr<Progreso> DialogosGuion::progreso(const QString& titulo, const QString&)
{
    struct Registrado : Progreso {
        explicit Registrado(QList<int>& a) : avances(a) {}
        void avanzar(int p) override { avances.append(p); }
        QList<int>& avances;
    };
    progresos << titulo;
    return std::make_unique<Registrado>(avances);
}

QStringList DialogosGuion::textos() const
{
    QStringList r;
    for (const auto& m : mensajes)
        r << m.texto;
    return r;
}

}  // namespace kez
