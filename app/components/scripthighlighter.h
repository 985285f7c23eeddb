#pragma once

#include "app_components_export.h"

#include <QColor>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QtQml/qqmlregistration.h>


namespace zel {
class Context;
class Program;
} // namespace zel

// Marks up a script expression while it is typed: names of parameters bold italic in their
// display colour (else `identifierColor`), "NOW" and the argument names of `program` bold
// italic. Watches the text document and the program, owns neither; takes the engine's Context
// when it completes unless one was given. A change of the parameter names or of the colour
// highlights the document again, once per pass of the event loop however many changes came.
// Owned by its QML parent; GUI thread.
class APP_COMPONENTS_EXPORT ScriptHighlighter : public QSyntaxHighlighter, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("zel/automation/program.h")
    Q_PROPERTY(QQuickTextDocument *textDocument READ textDocument WRITE setTextDocument NOTIFY
                   textDocumentChanged)
    Q_PROPERTY(QColor identifierColor READ identifierColor WRITE setIdentifierColor NOTIFY
                   identifierColorChanged)
    Q_PROPERTY(zel::Program *program READ program WRITE setProgram NOTIFY programChanged)
    QML_ELEMENT

public:
    explicit ScriptHighlighter(zel::Context *context = nullptr);
    ~ScriptHighlighter() override;

    QQuickTextDocument *textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument *textDocument);
    QColor identifierColor() const { return m_identifierColor; }
    void setIdentifierColor(const QColor &color);
    zel::Program *program() const;
    void setProgram(zel::Program *program);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void textDocumentChanged();
    void identifierColorChanged();
    void programChanged();

protected:
    void highlightBlock(const QString &text) override;

private slots:
    void programDestroyedHandler(QObject *object);

private:
    void scheduleRehighlight();
    void watchContext();

    QPointer<QQuickTextDocument> m_textDocument;
    QColor m_identifierColor { 255, 128, 0 };
    QPointer<zel::Context> m_context;
    zel::Program *m_program = nullptr;
    bool m_rehighlightPending = false;
};
