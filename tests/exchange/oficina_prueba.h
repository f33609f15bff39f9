#pragma once
#include "exchange/tdmmail.h"
#include "exchange/tsmime.h"
#include "servidores_correo.h"
#include "support/almacen_temporal.h"

#include <QTest>

#include <memory>

namespace kez::prueba {

// An office as main() builds it (store, data module, mail module, transport
// from the factory) with its account on the test servers.
struct Oficina {
    AlmacenTemporal almacen;
    TdmMail* mail = nullptr;  // owned by the data module

    Oficina()
    {
        almacen.antesDeCrear = [this](Tdm& dm) {
            mail = &instalarCorreo(dm);
        };
    }
    bool crear() { return almacen.crearTdm(); }
    Tdm& dm() { return almacen.dm(); }
    TSMimeReg& correo() { return static_cast<TSMimeReg&>(*dm().correo); }
    DialogosGuion& dialogos() { return almacen.dialogos(); }

    // Writes the account into the configuration and has the transport made
    // again from it (as at the next start).
    void configurar(const ServidoresCorreo& s, const QMap<QString, QString>& extra = {})
    {
        Tdm& d = dm();
        QMap<QString, QString> c{{"pop3Name", "127.0.0.1"},
                                 {"pop3Port", QString::number(s.pop3)},
                                 {"pop3User", "oficina"},
                                 {"smtpName", "127.0.0.1"},
                                 {"smtpPort", QString::number(s.smtp)},
                                 {"userEmail", "oficina@kez.test"},
                                 {"emailFwd", "reenvio@kez.test"},
                                 {"imapPort", QString::number(s.imap)},
                                 {"usaOutlook", "N"},
                                 {"LogOpeMail", "N"},
                                 {"x_msgexp", "CONTESTACION"},
                                 {"x_msgexpp", "CONTESTACIONP"},
                                 {"x_msgconfp", "CONFIRMOP"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            c[it.key()] = it.value();
        for (auto it = c.begin(); it != c.end(); ++it)
            QVERIFY(d.GuardarConfig(it.key(), it.value()));
        QVERIFY(d.GuardarClaveCorreo(extra.value("clave", "secreto1")));
        d.correo.reset();
        d.correo = d.fabricaCorreo();
        d.correo->GuardaAdjuntos = true;
        d.correo->BorraProcesados = true;
        mail->TiempoEsperaMs = 10000;
    }
};

}  // namespace kez::prueba
