#pragma once
#include <QDate>
#include <QDateTime>

namespace kez {

// The one clock of the program; tests replace it to fix "today".
class Reloj {
public:
    virtual ~Reloj() = default;
    virtual QDateTime ahora() const { return QDateTime::currentDateTime(); }
    QDate hoy() const { return ahora().date(); }

    static Reloj& actual();
    // Installs a clock (nullptr restores the system clock). Not owned.
    static void instalar(Reloj* reloj);
};

class RelojFijo : public Reloj {
public:
    explicit RelojFijo(QDateTime momento) : momento_(std::move(momento)) {}
    QDateTime ahora() const override { return momento_; }
    void fijar(QDateTime momento) { momento_ = std::move(momento); }

private:
    QDateTime momento_;
};

}  // namespace kez
