/*
 * Relays loopback connections to a server on a fixed port and cuts one answer short once armed.
 * The acceptor thread starts one relay thread per client. armar stores the command and the byte
 * count under the mutex, and the first relay whose client text contains that command takes the
 * count for itself. Every poll times out after 50 ms, so each loop sees the fin_ flag that the
 * destructor sets.
 */
#include "corte_conexion.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kez::prueba {

namespace {

bool escribirTodo(int fd, const char* datos, qint64 n)
{
    while (n > 0) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A partial send loops on the rest,
        // and an error or zero return stops it with false.
        const ssize_t w = ::send(fd, datos, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        datos += w;
        n -= w;
    }
    return true;
}

}  // namespace

CorteConexion::CorteConexion(int puertoServidor) : servidor_(puertoServidor)
{
    escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof dir;
    // Port 0 lets the system pick a port, and getsockname reads it back. On any failure puerto_
    // stays 0 and no thread starts.
    if (escucha_ < 0 || ::bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0
        || ::listen(escucha_, 16) != 0 || ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
        return;
    puerto_ = ntohs(dir.sin_port);
    hilo_ = std::thread([this] { aceptar(); });
}

CorteConexion::~CorteConexion()
{
    fin_ = true;
    if (hilo_.joinable())
        hilo_.join();
    for (std::thread& t : conexiones_)
        t.join();
    if (escucha_ >= 0)
        ::close(escucha_);
}

void CorteConexion::armar(const QByteArray& orden, qint64 bytes)
{
    std::lock_guard<std::mutex> l(m_);
    orden_ = orden;
    bytes_ = bytes;
    cortado_ = false;
}

void CorteConexion::aceptar()
{
    while (!fin_) {
        pollfd p{escucha_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int cliente = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
        if (cliente >= 0)
            conexiones_.emplace_back([this, cliente] { atender(cliente); });
    }
}

void CorteConexion::atender(int cliente)
{
    const int servidor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    dir.sin_port = htons(static_cast<uint16_t>(servidor_));
    if (servidor < 0 || ::connect(servidor, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
        ::close(cliente);
        if (servidor >= 0)
            ::close(servidor);
        return;
    }
    QByteArray pedido;       // what the client sent since the last answer began
    qint64 quedan = -1;      // bytes of the answer still let through; -1: no cut
    char buf[16384];
    bool abierto = true;
    while (abierto && !fin_) {
        pollfd p[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0)
            continue;
        if (p[0].revents) {
            const ssize_t n = ::recv(cliente, buf, sizeof buf, 0);
            if (n <= 0 || !escribirTodo(servidor, buf, n))
                break;
            pedido.append(buf, n);
            std::lock_guard<std::mutex> l(m_);
            // bytes_ is set to -1 once taken, so no other command or connection is cut until armar
            // is called again.
            if (quedan < 0 && bytes_ >= 0 && !orden_.isEmpty() && pedido.contains(orden_)) {
                quedan = bytes_;
                bytes_ = -1;
            }
            // Keeps the last 1024 bytes, so a command split across reads can still match while the
            // buffer stays bounded.
            if (pedido.size() > 4096)
                pedido = pedido.right(1024);
        }
        if (p[1].revents) {
            const ssize_t n = ::recv(servidor, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            pedido.clear();
            qint64 pasar = n;
            // E.g. with 100 bytes armed and answer chunks of 60 and 60, the first chunk passes
            // whole and leaves 40. The second passes only 40, and the relay then closes.
            if (quedan >= 0 && quedan <= n) {
                pasar = quedan;
                abierto = false;
            } else if (quedan >= 0)
                quedan -= n;
            if (!escribirTodo(cliente, buf, pasar))
                break;
        }
    }
    if (!abierto)
        cortado_ = true;
    ::shutdown(cliente, SHUT_RDWR);
    ::close(cliente);
    ::close(servidor);
}

}  // namespace kez::prueba
