#include "tests/windows/informes/pdf_prueba.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace kez::prueba {

namespace {

// Runs a tool of poppler-utils or zbar-tools; a missing tool fails the test.
QString correr(const QString& programa, const QStringList& argumentos)
{
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForStarted()) {
        qWarning("%s no está instalado", qPrintable(programa));
        return {};
    }
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

QString textoPdf(const QString& pdf)
{
    return correr(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
}

QString compactar(const QString& texto)
{
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    return QString(texto).replace(blancos, QStringLiteral(" ")).trimmed();
}

QStringList lineasCon(const QString& texto, const QString& parte)
{
    QStringList r;
    for (const QString& linea : texto.split(u'\n'))
        if (compactar(linea).contains(parte))
            r << compactar(linea);
    return r;
}

QString infoPdf(const QString& pdf, const QString& campo)
{
    for (const QString& linea : correr(QStringLiteral("pdfinfo"), {pdf}).split(u'\n'))
        if (linea.startsWith(campo + u':'))
            return linea.mid(campo.size() + 1).trimmed();
    return {};
}

QString paginaPng(const QString& pdf, int dpi)
{
    const QString base = QFileInfo(pdf).absolutePath() + u'/' + QFileInfo(pdf).completeBaseName();
    correr(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                        QStringLiteral("-singlefile"), pdf, base});
    return base + QStringLiteral(".png");
}

QStringList codigosPdf(const QString& pdf)
{
    const QString png = paginaPng(pdf, 300);
    QStringList r = correr(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png})
                        .split(u'\n', Qt::SkipEmptyParts);
    r.sort();
    return r;
}

}  // namespace kez::prueba
