#pragma once

// Drops MIME data onto a window without a platform drag: the offscreen platform ends every drag
// at once without a drop, so the tests that check what a drop target does send the target's
// window the drag-enter, drag-move, drag-leave and drop events themselves, with a real
// QMimeData. The keyboard modifiers choose the proposed action as the platform does for a drag
// from elsewhere: Shift proposes the move, Ctrl the copy, Ctrl+Shift the link, none the copy (an
// action the drag does not offer falls back to copy, move, link in that order). Handed to QML
// as a context property; points are in the coordinates of the item they are given with.

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <memory>

namespace ztest {

class DragInjector : public QObject
{
    Q_OBJECT

public:
    explicit DragInjector(QObject *parent = nullptr) : QObject(parent) {}

    static constexpr int allActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    // The action a drag offering `supported` proposes with `modifiers` held.
    Q_INVOKABLE static int proposedAction(int modifiers, int supported = allActions)
    {
        const bool ctrl = modifiers & Qt::ControlModifier;
        const bool shift = modifiers & Qt::ShiftModifier;
        int action = ctrl && shift ? Qt::LinkAction
                   : ctrl          ? Qt::CopyAction
                   : shift         ? Qt::MoveAction
                                   : Qt::CopyAction;
        if (supported & action)
            return action;
        for (int fallback : { Qt::CopyAction, Qt::MoveAction, Qt::LinkAction }) {
            if (supported & fallback)
                return fallback;
        }
        return Qt::IgnoreAction;
    }

    // Starts a drag of `mime` (format to text or bytes) over `item` at (`x`, `y`): the enter
    // and a first move. Returns the action the target under the point accepts, or the ignore
    // action. A drag already under way is left first.
    Q_INVOKABLE int enter(QQuickItem *item, qreal x, qreal y, const QVariantMap &mime,
                          int modifiers = 0, int supported = allActions)
    {
        leave();
        if (!item || !item->window())
            return Qt::IgnoreAction;
        m_window = item->window();
        m_data = std::make_unique<QMimeData>();
        for (auto it = mime.cbegin(); it != mime.cend(); ++it) {
            const QVariant &value = it.value();
            m_data->setData(it.key(), value.typeId() == QMetaType::QByteArray
                                          ? value.toByteArray()
                                          : value.toString().toUtf8());
        }
        m_modifiers = Qt::KeyboardModifiers(modifiers);
        m_supported = Qt::DropActions(supported);
        m_point = item->mapToScene(QPointF(x, y));
        QDragEnterEvent event(m_point.toPoint(), m_supported, m_data.get(), Qt::LeftButton,
                              m_modifiers);
        QCoreApplication::sendEvent(m_window, &event);
        return moveTo(item, x, y);
    }

    // Moves the drag under way to (`x`, `y`) of `item`; the accepted action, as for enter.
    Q_INVOKABLE int moveTo(QQuickItem *item, qreal x, qreal y)
    {
        if (!m_window || !m_data || !item)
            return Qt::IgnoreAction;
        m_point = item->mapToScene(QPointF(x, y));
        QDragMoveEvent event(m_point.toPoint(), m_supported, m_data.get(), Qt::LeftButton,
                             m_modifiers);
        prepare(event);
        QCoreApplication::sendEvent(m_window, &event);
        return event.isAccepted() ? int(event.dropAction()) : int(Qt::IgnoreAction);
    }

    // Drops the drag under way where it is; returns the action the target accepted it with,
    // the ignore action when it refused it or none took it.
    Q_INVOKABLE int drop()
    {
        if (!m_window || !m_data)
            return Qt::IgnoreAction;
        QDropEvent event(m_point, m_supported, m_data.get(), Qt::LeftButton, m_modifiers);
        prepare(event);
        QCoreApplication::sendEvent(m_window, &event);
        const int action = event.isAccepted() ? int(event.dropAction()) : int(Qt::IgnoreAction);
        end();
        return action;
    }

    // The drag under way leaves the window without a drop.
    Q_INVOKABLE void leave()
    {
        if (m_window && m_data) {
            QDragLeaveEvent event;
            QCoreApplication::sendEvent(m_window, &event);
        }
        end();
    }

    // enter, then drop at the same point.
    Q_INVOKABLE int dropOn(QQuickItem *item, qreal x, qreal y, const QVariantMap &mime,
                           int modifiers = 0, int supported = allActions)
    {
        enter(item, x, y, mime, modifiers, supported);
        return drop();
    }

private:
    // The event arrives with the action the modifiers propose, not yet accepted.
    void prepare(QDropEvent &event) const
    {
        event.setDropAction(Qt::DropAction(proposedAction(int(m_modifiers), int(m_supported))));
        event.ignore();
    }

    void end()
    {
        m_window = nullptr;
        m_data.reset();
    }

    QPointer<QQuickWindow> m_window;
    std::unique_ptr<QMimeData> m_data;
    Qt::KeyboardModifiers m_modifiers;
    Qt::DropActions m_supported = Qt::CopyAction;
    QPointF m_point;
};

} // namespace ztest
