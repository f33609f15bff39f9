/*
 * Builds a window whose top field, stacked boxes on the left, tall box on the right and row of
 * buttons form separate blocks. It then runs ordenarTabulacion on it and walks the focus chain to
 * check that Tab visits the blocks in reading order and that primerCampo picks the top field.
 */
#include "common/ui/ventanas.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kez;

class TestVentanas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Tab goes through a window as a clerk reads it: the top row, then a
    // column of boxes down before the box beside it, then the buttons.
    void tabulacionPorBloques()
    {
        QWidget v;
        // A fixed size and the show() below make the layouts give every widget a position before
        // the tab order is set.
        v.resize(800, 600);
        QList<QLineEdit*> campos;
        auto caja = [&](const QString& titulo, int n) {
            auto* g = new QGroupBox(titulo, &v);
            auto* l = new QVBoxLayout(g);
            for (int i = 0; i < n; ++i) {
                auto* e = new QLineEdit(g);
                // Each name is the box title plus its index, e.g. "persona3", which is what the
                // expected chain lists.
                e->setObjectName(QStringLiteral("%1%2").arg(titulo).arg(i));
                l->addWidget(e);
            }
            return g;
        };
        auto* arriba = new QLineEdit(&v);
        arriba->setObjectName(QStringLiteral("arriba"));
        auto* izquierda = new QVBoxLayout;
        izquierda->addWidget(caja(QStringLiteral("pedido"), 2));
        izquierda->addWidget(caja(QStringLiteral("domicilio"), 2));
        izquierda->addStretch(1);
        auto* centro = new QHBoxLayout;
        centro->addLayout(izquierda, 1);
        centro->addWidget(caja(QStringLiteral("persona"), 6), 1);
        auto* abajo = new QHBoxLayout;
        for (const char* n : {"enviar", "salir"}) {
            auto* b = new QPushButton(QString::fromLatin1(n), &v);
            b->setObjectName(QString::fromLatin1(n));
            abajo->addWidget(b);
        }
        auto* capa = new QVBoxLayout(&v);
        capa->addWidget(arriba);
        capa->addLayout(centro, 1);
        capa->addLayout(abajo);
        // Made in another order than they read.
        v.show();
        ordenarTabulacion(&v);

        QStringList cadena;
        QWidget* w = arriba;
        // Stops when a name comes round again, meaning the chain has closed, or after 40 steps.
        // The group boxes and the window have no name and are skipped, as is any widget that Tab
        // cannot reach.
        for (int i = 0; i < 40 && !cadena.contains(w->objectName()); ++i) {
            if (!w->objectName().isEmpty() && (w->focusPolicy() & Qt::TabFocus))
                cadena << w->objectName();
            w = w->nextInFocusChain();
        }
        QCOMPARE(cadena, (QStringList{"arriba", "pedido0", "pedido1", "domicilio0", "domicilio1", "persona0",
                                      "persona1", "persona2", "persona3", "persona4", "persona5", "enviar",
                                      "salir"}));
        QCOMPARE(primerCampo(&v), static_cast<QWidget*>(arriba));
    }
};

QTEST_MAIN(TestVentanas)
#include "test_ventanas.moc"
