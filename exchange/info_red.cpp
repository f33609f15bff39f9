/*
 * Collects the workstation's network adapters that are up, are not loopback and carry an IPv4
 * address, then folds them into one record whose MAC, IP and host fields are ";"-joined lists;
 * GetNetworkInfo runs the two steps in that order.
 */
#include "exchange/info_red.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace kez {

QList<AdaptadorRed> adaptadoresRed()
{
    // The host name without its domain, as the adapters report it.
    const QString host = QHostInfo::localHostName().section(u'.', 0, 0);
    QList<AdaptadorRed> lista;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if (!f.testFlag(QNetworkInterface::IsUp) || f.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                // Only the first IPv4 entry of an adapter is kept, because the break stops there.
                // An adapter with two IPv4 addresses still yields a single row.
                lista.append({i.hardwareAddress(), e.ip().toString(), host});
                break;
            }
        }
    }
    return lista;
}

InfoRed unirInfoRed(const QList<AdaptadorRed>& adaptadores)
{
    InfoRed r;
    auto agregar = [](QString& lista, const QString& valor) {
        if (!lista.isEmpty())
            lista += u';';
        lista += valor;
    };
    for (const AdaptadorRed& a : adaptadores) {
        agregar(r.mac, a.mac);
        agregar(r.ip, a.ip);
        agregar(r.host, a.host);
    }
    return r;
}

InfoRed GetNetworkInfo() { return unirInfoRed(adaptadoresRed()); }

}  // namespace kez
