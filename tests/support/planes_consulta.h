#pragma once
#include <QSqlDatabase>
#include <QStringList>

namespace kez::prueba {

// Notes every statement a connection runs, with its bound values in place,
// while it lives; and tells which of them read a whole table.
class SentenciasAnotadas {
public:
    explicit SentenciasAnotadas(QSqlDatabase db);
    ~SentenciasAnotadas();
    SentenciasAnotadas(const SentenciasAnotadas&) = delete;
    SentenciasAnotadas& operator=(const SentenciasAnotadas&) = delete;

    QStringList sentencias() const { return sentencias_; }
    void vaciar() { sentencias_.clear(); }
    // The lines of the query plans of the noted statements that walk one of
    // `tablas` (by name or by its alias "t") from end to end, each after its
    // statement; empty when every one of them searches an index.
    QStringList recorridos(const QStringList& tablas) const;

private:
    QSqlDatabase db_;
    QStringList sentencias_;
    friend int anotar(unsigned, void*, void*, void*);
};

}  // namespace kez::prueba
