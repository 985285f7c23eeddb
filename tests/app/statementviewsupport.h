#pragma once

// The fixture of the statement tree's QML tests: the program views' fixture (the engine as the
// program prepares it, a temporary home, log lines, the test clock) with `trees` beside
// `seams`: project tables by name, the length of a program's undo history and pixels of a
// grabbed window.

#include "pixelsupport.h"
#include "programviewsupport.h"

#include "zel/automation/program.h"
#include "zel/core/param/context.h"
#include "zel/core/tables/basictable.h"
#include "zel/serialize/zelhistory.h"

#include <QColor>
#include <QImage>

namespace ztest {

class StatementTreeSeams : public QObject
{
    Q_OBJECT

public:
    // A table named `name` in the name registry of `context` (the Context singleton), owned by
    // this fixture until removeTables().
    Q_INVOKABLE QObject *addTable(zel::Context *context, const QString &name)
    {
        auto *table = new zel::BasicTable(this, context);
        table->setName(name);
        m_tables.append(table);
        return table;
    }
    Q_INVOKABLE void removeTables()
    {
        qDeleteAll(m_tables);
        m_tables.clear();
    }

    // The undo records of `program` and the position between applied and undone ones.
    Q_INVOKABLE int historyLength(zel::Program *program) const
    {
        return program ? int(program->history()->records().size()) : -1;
    }
    Q_INVOKABLE int historyPosition(zel::Program *program) const
    {
        return program ? program->history()->position() : -1;
    }

    // Whether an explicit undo step of `program` is still open: a drag keeps one until its
    // cluster object is gone, which happens on a later pass of the event loop.
    Q_INVOKABLE bool clusterOpen(zel::Program *program) const
    {
        return program && program->history()->clusterNesting() > 0;
    }

    // Undoes the last step of `program`'s history.
    Q_INVOKABLE void undo(zel::Program *program)
    {
        if (program)
            program->history()->rewindCluster();
    }

    // How far the pixel at (`x`, `y`) of `item` in a grab of its window lies from `expected`
    // (the sum of the channel differences); -1 outside the window.
    Q_INVOKABLE int colourDistance(QQuickItem *item, qreal x, qreal y,
                                   const QColor &expected) const
    {
        if (!item || !item->window())
            return -1;
        const QImage image = item->window()->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const QPoint at = (item->mapToScene(QPointF(x, y)) * ratio).toPoint();
        if (!image.rect().contains(at))
            return -1;
        return ptest::distance(image.pixel(at), expected.rgb());
    }

    // The pixels of `item`'s rectangle in a grab of its window that lie within 60 of
    // `colour` (the sum of the channel differences); -1 without a window.
    Q_INVOKABLE int inkOf(QQuickItem *item, const QColor &colour) const
    {
        if (!item || !item->window())
            return -1;
        const QImage image = item->window()->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const QRect area = QRectF(QPointF(ptest::sceneRect(item).topLeft()) * ratio,
                                  QSizeF(ptest::sceneRect(item).size()) * ratio)
                                   .toAlignedRect()
                                   .intersected(image.rect());
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ink += ptest::distance(image.pixel(x, y), colour.rgb()) < 60 ? 1 : 0;
        }
        return ink;
    }

    // The pixels of `item`'s rectangle in a grab of its window that differ clearly from
    // `background`: what is drawn there; -1 without a window.
    Q_INVOKABLE int inkOver(QQuickItem *item, const QColor &background) const
    {
        if (!item || !item->window())
            return -1;
        const QImage image = item->window()->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const QRect scene = ptest::sceneRect(item);
        const QRect area = QRectF(QPointF(scene.topLeft()) * ratio, QSizeF(scene.size()) * ratio)
                                   .toAlignedRect();
        return ptest::inkPixels(image, area, background.rgb());
    }

private:
    QList<zel::BasicTable *> m_tables;
};

// The Quick Test set-up: the program views' one, and `trees` in the root context.
class StatementTreeSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_views.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_views.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("trees"), &m_trees);
    }
    void cleanupTestCase()
    {
        m_trees.removeTables();
        m_views.cleanupTestCase();
    }

private:
    ProgramViewSetup m_views;
    StatementTreeSeams m_trees;
};

} // namespace ztest
