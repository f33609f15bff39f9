#pragma once
#include <QList>
#include <QString>

namespace kez {

// One network adapter of the workstation as personal requests report it.
struct AdaptadorRed {
    QString mac, ip, host;
};

// The workstation's identification: MAC, IP and host lists, ";" between
// values.
struct InfoRed {
    QString mac, ip, host;
};

// Adapters that are up, are not loopback and have an IPv4 address, in the
// system's order: hardware address, first IPv4 address, host name.
QList<AdaptadorRed> adaptadoresRed();
// A ";" goes before a value only when its list is not empty at that moment.
InfoRed unirInfoRed(const QList<AdaptadorRed>& adaptadores);
InfoRed GetNetworkInfo();

}  // namespace kez
