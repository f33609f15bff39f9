#include "biometrics/lector/crono.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

namespace kez {

namespace {
qint64 reloj()
{
    // A monotonic clock: the watch must not jump with the wall clock.
    static QElapsedTimer base = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return base.elapsed();
}
}  // namespace

void TCrono::Start()
{
    inicio_ = reloj();
    corriendo_ = true;
}

void TCrono::Stop()
{
    fin_ = reloj();
    corriendo_ = false;
}

}  // namespace kez
