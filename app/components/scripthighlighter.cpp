/*
 * Formats a script's words by looking each one up, first as a parameter in the Context and then
 * among "NOW" and the program's arguments. Qt calls highlightBlock() for a block when its text
 * changes; changes of names or colour instead go through scheduleRehighlight(), which redoes the
 * whole document. The Context comes either from the constructor or from the QML engine in
 * componentComplete(), and until there is one no formatting is applied.
 */
#include "scripthighlighter.h"

#include "zel/automation/program.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTextCharFormat>
#include <QTimer>

// Declared by hand so that its address can be passed to importModule() in componentComplete().
void qml_register_types_zel_core();

ScriptHighlighter::ScriptHighlighter(zel::Context *context)
    : QSyntaxHighlighter(static_cast<QObject *>(nullptr))
    , m_context(context)
{
    if (m_context)
        watchContext();
}

ScriptHighlighter::~ScriptHighlighter() = default;

void ScriptHighlighter::setTextDocument(QQuickTextDocument *textDocument)
{
    if (m_textDocument == textDocument)
        return;
    m_textDocument = textDocument;
    // Passing null detaches the highlighter from its former document.
    setDocument(textDocument ? textDocument->textDocument() : nullptr);
    emit textDocumentChanged();
}

void ScriptHighlighter::setIdentifierColor(const QColor &color)
{
    if (m_identifierColor == color)
        return;
    m_identifierColor = color;
    emit identifierColorChanged();
}

zel::Program *ScriptHighlighter::program() const
{
    return m_program;
}

void ScriptHighlighter::setProgram(zel::Program *program)
{
    if (m_program == program)
        return;
    // Only the current program may stay connected: the assertion in programDestroyedHandler()
    // relies on it, and a former program's end must not clear the new one.
    if (m_program)
        disconnect(m_program, &QObject::destroyed, this,
                   &ScriptHighlighter::programDestroyedHandler);
    m_program = program;
    if (m_program)
        connect(m_program, &QObject::destroyed, this, &ScriptHighlighter::programDestroyedHandler);
    emit programChanged();
}

// `m_program` is a raw pointer, so this is what keeps it from dangling. When `destroyed` is
// emitted the Program part of the object is already gone; the pointer may be compared but not
// used.
void ScriptHighlighter::programDestroyedHandler(QObject *object)
{
    Q_ASSERT(object == m_program);
    Q_UNUSED(object)
    m_program = nullptr;
    emit programChanged();
}

void ScriptHighlighter::componentComplete()
{
    // A Context given to the constructor is already being watched, so it is neither replaced nor
    // connected a second time.
    if (!m_context) {
        QQmlEngine *engine = qmlEngine(this);
        Q_ASSERT(engine);
        zel::QmlSingletonStack::importModule(engine, "zel.core", "Context",
                                             &qml_register_types_zel_core);
        m_context = zel::QmlSingletonStack::get(engine)->instance<zel::Context>("zel.core",
                                                                                "Context");
        Q_ASSERT(m_context);
        watchContext();
    }
    // Connected only now, so that the colour assigned while the QML object is being created
    // doesn't queue a pass.
    connect(this, &ScriptHighlighter::identifierColorChanged, this,
            &ScriptHighlighter::scheduleRehighlight);
}

void ScriptHighlighter::watchContext()
{
    connect(m_context, &zel::Context::paramMapChanged, this,
            &ScriptHighlighter::scheduleRehighlight);
}

void ScriptHighlighter::scheduleRehighlight()
{
    // A project load changes the names once per parameter: one pass over the text serves all.
    if (m_rehighlightPending)
        return;
    m_rehighlightPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so that a change arriving during it can queue another. With
        // `this` as the timer's context, the call is dropped if the highlighter is destroyed
        // first.
        m_rehighlightPending = false;
        rehighlight();
    });
}

void ScriptHighlighter::highlightBlock(const QString &text)
{
    if (!m_context)
        return;
    // Built anew for each block, so it holds the argument names as they are at that moment. The
    // comparison is case-sensitive: "now" doesn't match.
    QSet<QString> identifiers { QStringLiteral("NOW") };
    if (m_program) {
        zel::ObjectListModel *arguments = m_program->arguments();
        for (int i = 0; i < arguments->rowCount(); ++i) {
            if (auto *argument = qobject_cast<zel::ProgramArgument *>(arguments->get(i)))
                identifiers.insert(argument->name());
        }
    }

    // Without Unicode properties \w is ASCII letters, digits and the underscore: a name with any
    // other character is looked up in pieces.
    static const QRegularExpression word(QStringLiteral("\\w+"));
    QRegularExpressionMatchIterator matches = word.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = match.captured();
        // The parameter lookup comes first, so a name that is both a parameter and an argument
        // gets the parameter's colour. In "speed2*NOW" the words "speed2" and "NOW" are looked up
        // separately, and the operator is never matched.
        if (zel::Parameter *parameter = m_context->lookupByName(name)) {
            QTextCharFormat format;
            format.setFontItalic(true);
            format.setFontWeight(700);
            auto *gui = qobject_cast<zel::ParamGuiData *>(
                    parameter->getComponent(zel::Parameter::CID_Gui));
            // A parameter without GUI data, or whose GUI colour is unset, falls back to
            // `m_identifierColor`.
            const QColor colour
                    = gui && gui->color().isValid() ? gui->color() : m_identifierColor;
            format.setForeground(QBrush(colour));
            setFormat(match.capturedStart(), match.capturedLength(), format);
        } else if (identifiers.contains(name)) {
            // No foreground is set here, so these words keep the text's ordinary colour.
            QTextCharFormat format;
            format.setFontItalic(true);
            format.setFontWeight(700);
            setFormat(match.capturedStart(), match.capturedLength(), format);
        }
    }
}
