#pragma once
#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kez::prueba {

// A loopback relay in front of a real server that cuts the connection, once,
// at a chosen byte of the answer to a chosen command: the program talks to
// `puerto()` as to the server itself. Each connection is relayed on a thread
// of its own, so the cut does not depend on the program's event loop.
class CorteConexion {
public:
    explicit CorteConexion(int puertoServidor);
    ~CorteConexion();
    CorteConexion(const CorteConexion&) = delete;
    CorteConexion& operator=(const CorteConexion&) = delete;

    int puerto() const { return puerto_; }
    // The answer to the next command that contains `orden` ends after its
    // first `bytes` bytes: both connections are closed there.
    void armar(const QByteArray& orden, qint64 bytes);
    // The armed cut has been made.
    bool cortado() const { return cortado_; }

private:
    void aceptar();
    void atender(int cliente);

    int escucha_ = -1;
    int puerto_ = 0;
    int servidor_ = 0;
    std::atomic<bool> fin_{false};
    std::atomic<bool> cortado_{false};
    std::mutex m_;
    QByteArray orden_;
    qint64 bytes_ = -1;
    std::thread hilo_;
    std::vector<std::thread> conexiones_;
};

}  // namespace kez::prueba
