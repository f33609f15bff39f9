// Any bytes as the central unit's answer data file: values or zeros, never a
// fault. Every byte decodes and encodes back unchanged, no value carries a
// line break, and a value the writer accepts reads back as written.
#include "exchange/archivo_datos.h"
#include "exchange/datos_respuesta.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const kez::DatosRespuesta r = kez::leerRespuesta(bytes);
    for (const QString* t : {&r.c_est, &r.n_cert, &r.x_obs, &r.c_rechazo, &r.c_res})
        if (t->contains(u'\r') || t->contains(u'\n'))
            std::abort();

    const QString texto = kez::deWindows1252(bytes);
    const auto vuelta = kez::aWindows1252(texto);
    if (!vuelta || *vuelta != bytes)
        std::abort();

    const QString valor = texto.trimmed();
    kez::EscritorDatos e;
    e.seccion(QStringLiteral("DATA"));
    e.linea(QStringLiteral("x_obs"), valor);
    if (e.valido()) {
        const QString leido = kez::LectorDatos(e.bytes()).texto(QStringLiteral("DATA"), QStringLiteral("x_obs"));
        // One pair of enclosing quotes is the reader's to take.
        const bool comillas = valor.size() >= 2 && (valor.front() == u'"' || valor.front() == u'\'')
                              && valor.back() == valor.front();
        if (leido != (comillas ? valor.mid(1, valor.size() - 2) : valor))
            std::abort();
    }
    return 0;
}
