#pragma once
// The stopwatch of the capture windows.

#include <QtGlobal>

namespace kez {

class TCrono {
public:
    // Notes the millisecond clock and marks the watch running.
    void Start();
    // Notes the clock again and marks it stopped.
    void Stop();
    // Milliseconds from Start to Stop; 0 when the stop is not later.
    qint64 Elapsed() const { return fin_ > inicio_ ? fin_ - inicio_ : 0; }
    bool Running() const { return corriendo_; }

private:
    qint64 inicio_ = 0;
    qint64 fin_ = 0;
    bool corriendo_ = false;
};

}  // namespace kez
