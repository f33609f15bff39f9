#include "store/ui/cache_paginas.h"

#include <algorithm>

namespace kez {

CachePaginas::CachePaginas(Lector lector, int tamanoPagina, int maximoPaginas)
    : lector_(std::move(lector)), tamanoPagina_(std::max(1, tamanoPagina)),
      maximoPaginas_(std::max(1, maximoPaginas))
{
}

const CachePaginas::Pagina& CachePaginas::pagina(int numero)
{
    auto it = paginas_.find(numero);
    if (it != paginas_.end()) {
        if (uso_.last() != numero) {
            uso_.removeOne(numero);
            uso_.append(numero);
        }
        return *it;
    }
    while (paginas_.size() >= maximoPaginas_ && !uso_.isEmpty())
        paginas_.remove(uso_.takeFirst());
    ++leidas_;
    uso_.append(numero);
    return *paginas_.insert(numero, lector_(numero * tamanoPagina_, tamanoPagina_));
}

QVector<QVariant> CachePaginas::fila(int fila)
{
    if (fila < 0)
        return {};
    const Pagina& p = pagina(fila / tamanoPagina_);
    return p.filas.value(fila % tamanoPagina_);
}

qint64 CachePaginas::rowid(int fila)
{
    if (fila < 0)
        return -1;
    const Pagina& p = pagina(fila / tamanoPagina_);
    return p.rowids.value(fila % tamanoPagina_, -1);
}

int CachePaginas::buscarRowid(qint64 rowid) const
{
    for (auto it = paginas_.constBegin(); it != paginas_.constEnd(); ++it) {
        const int i = int(it->rowids.indexOf(rowid));
        if (i >= 0)
            return it.key() * tamanoPagina_ + i;
    }
    return -1;
}

void CachePaginas::vaciar()
{
    paginas_.clear();
    uso_.clear();
}

void CachePaginas::setTamanoPagina(int filas)
{
    tamanoPagina_ = std::max(1, filas);
    vaciar();
}

void CachePaginas::setMaximoPaginas(int paginas)
{
    maximoPaginas_ = std::max(1, paginas);
    while (paginas_.size() > maximoPaginas_)
        paginas_.remove(uso_.takeFirst());
}

}  // namespace kez
