#pragma once

// Finding the items and dialogs of the main program's window, and clicking them, for the tests
// that run inside the real program (inprogramtest.h). Items are found through the item tree:
// delegates and popup content have no QObject parent inside the window.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace ztest {

// The first item of `root`'s tree, depth first and `root` itself first, that passes `test`.
inline QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &test)
{
    if (test(root))
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, test))
            return found;
    }
    return nullptr;
}

// The first item named `name` whose class name starts with `type` (any class for "").
inline QQuickItem *findItem(QQuickItem *root, const char *name, const char *type = "")
{
    return findItem(root, [name, type](QQuickItem *item) {
        return item->objectName() == QLatin1String(name)
                && QByteArray(item->metaObject()->className()).startsWith(type);
    });
}

// The dialogs open on `window`.
inline QList<QObject *> openDialogs(const QQuickWindow *window)
{
    QList<QObject *> dialogs;
    const QList<QObject *> objects = window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickDialog") && object->property("opened").toBool())
            dialogs.append(object);
    }
    return dialogs;
}

// The pointer onto the middle of `target`, then a click there, through the window's events.
inline void click(QQuickWindow *window, QQuickItem *target)
{
    const QPoint centre = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()))
                                  .toAlignedRect()
                                  .center();
    QTest::mouseMove(window, centre);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
}

} // namespace ztest
