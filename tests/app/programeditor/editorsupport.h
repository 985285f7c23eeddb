#pragma once

// The program editor's tests: the statement trees' fixture with `editors` beside it, which
// reads the platform's bindings of the standard keys and the system clipboard as it stands.

#include "../statementviewsupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMimeData>

namespace ztest {

class EditorSeams : public QObject
{
    Q_OBJECT

public:
    // Every binding of the standard key `key` on this platform, first chord only, as
    // { key, modifiers } (the modifiers a test sends with the key).
    Q_INVOKABLE QVariantList keyBindings(int key) const
    {
        QVariantList bindings;
        const QList<QKeySequence> sequences =
                QKeySequence::keyBindings(QKeySequence::StandardKey(key));
        for (const QKeySequence &sequence : sequences) {
            if (sequence.isEmpty())
                continue;
            const QKeyCombination chord = sequence[0];
            bindings.append(QVariantMap{ { QStringLiteral("key"), int(chord.key()) },
                                         { QStringLiteral("modifiers"),
                                           int(chord.keyboardModifiers()) },
                                         { QStringLiteral("text"), sequence.toString() } });
        }
        return bindings;
    }

    // The formats on the clipboard now.
    Q_INVOKABLE QStringList clipboardFormats() const
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data ? data->formats() : QStringList();
    }
    // The clipboard's entry of `format` as UTF-8 text; empty without one.
    Q_INVOKABLE QString clipboardText(const QString &format) const
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data ? QString::fromUtf8(data->data(format)) : QString();
    }
    Q_INVOKABLE void setClipboardText(const QString &text) const
    {
        QGuiApplication::clipboard()->setText(text);
    }
};

class EditorSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_trees.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_trees.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("editors"), &m_editors);
    }
    void cleanupTestCase() { m_trees.cleanupTestCase(); }

private:
    StatementTreeSetup m_trees;
    EditorSeams m_editors;
};

} // namespace ztest
