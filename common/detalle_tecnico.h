#pragma once
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kez {

// A line of a message that starts with this carries a library's own text
// (libcurl, GMime, a server's words): logs keep it, the box on screen moves
// it to a detail the operator can open.
inline QString prefijoDetalleTecnico() { return QStringLiteral("Detalle técnico: "); }

// "\r" + "Detalle técnico: " + the text; empty for an empty text.
inline QString lineaDetalleTecnico(const QString& texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? QString() : QStringLiteral("\r") + prefijoDetalleTecnico() + t;
}

// A line without the names of the operations an error passed through
// ("Error SendMail: ", "ERROR SaveAllAttachToPath: ", "Error Delete
// MsgIdx:1 - ", "Error RetrieveMail:1 - "): the log and the activity report
// keep them, the operator reads what happened.
inline QString sinNombresDeOperacion(QString linea)
{
    static const QRegularExpression operacion(QStringLiteral(
        "\\b(?:Error|ERROR) (?:[A-Z][a-z0-9]+(?:[A-Z][A-Za-z0-9]*)+: |(?:Delete MsgIdx|RetrieveMail|ForwardMail):\\d+ - )"));
    return linea.remove(operacion);
}

// A text as a status line shows it: no operation names and no
// technical-detail lines, its lines joined by blanks.
inline QString textoParaOperador(const QString& texto)
{
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lineas;
    for (const QString& l : t.split(u'\n'))
        if (!l.startsWith(prefijoDetalleTecnico()))
            lineas << sinNombresDeOperacion(l);
    return lineas.join(u' ').simplified();
}

}  // namespace kez
