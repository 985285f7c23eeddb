#pragma once

#include "zel_automation_export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace zel {

class NameRegistry;
class ProcessManager;
class Program;
class Sequence;
class Statement;

// Compiles a program's statement tree into the source of one JavaScript function expression,
// "(function (arguments) { ... })", and keeps for every line of it the statement whose code
// produced it, so that a run can name the statement an error or its current position belongs
// to. Statements become calls on the script objects (Automation, History, ...) and plain
// JavaScript; devices and called programs are resolved by name while compiling. What cannot be
// compiled gives no code, and errors in the user's expressions show when the source is
// evaluated; only a statement that would run but do something else than it reads is refused
// (refusals()): a SET whose value is a comma sequence, which would write "1,5" as 5. Made for
// one compilation and thrown away. GUI thread only.
class ZEL_AUTOMATION_EXPORT Assembler : public QObject
{
    Q_OBJECT

public:
    // "CMD_" and the catalogue's command text with spaces as underscores. Declared in
    // ascending byte order of the names: stringToEnum searches them by halving.
    enum Command {
        CMD_ANNOTATE_CLEAR,
        CMD_ANNOTATE_HORIZONTAL,
        CMD_ANNOTATE_LINE,
        CMD_ANNOTATE_POINT,
        CMD_ANNOTATE_VERTICAL,
        CMD_AUDIT_EVENT,
        CMD_BIND,
        CMD_BUBBLEPOINT,
        CMD_CALL,
        CMD_CONTROL,
        CMD_DASHBOARD,
        CMD_DEVICE_ACTION,
        CMD_DOSE,
        CMD_EVAL,
        CMD_HTTP,
        CMD_IF,
        CMD_INPUT,
        CMD_LOG_PARAMETER,
        CMD_LOG_START,
        CMD_LOG_STOP,
        CMD_POPUP,
        CMD_POPUP_DASHBOARD,
        CMD_POPUP_SEPARATOR,
        CMD_POPUP_TEXT,
        CMD_PRINT,
        CMD_RAMP,
        CMD_REPORT_CLEAR,
        CMD_REPORT_DATA,
        CMD_REPORT_GRAPH,
        CMD_REPORT_IMAGE,
        CMD_REPORT_SAVE,
        CMD_REPORT_TABLE,
        CMD_REPORT_TEMPLATE,
        CMD_REPORT_TITLE,
        CMD_RESET,
        CMD_RETURN,
        CMD_SEARCH,
        CMD_SET,
        CMD_SHOW_DASHBOARD,
        CMD_STOP,
        CMD_TABLE_CLEAR,
        CMD_TABLE_DELETE,
        CMD_TABLE_INSERT,
        CMD_TABLE_LOAD,
        CMD_TABLE_SAVE,
        CMD_TABLE_SELECT,
        CMD_TABLE_UPDATE,
        CMD_TIMER_START,
        CMD_TIMER_STOP,
        CMD_TRIGGER_DISABLE,
        CMD_TRIGGER_ENABLE,
        CMD_VAR,
        CMD_WAIT,
        CMD_WAIT_UNTIL,
        CMD_WHILE,
    };
    Q_ENUM(Command)

    // The options object some calls take, built while compiling: keys in ascending order of
    // UTF-16 code units, a key put twice keeps its last value.
    class ObjectLiteral
    {
    public:
        void put(const QString &key, const QString &valueText) { m_entries[key] = valueText; }
        // E(key), or `fallback` as it stands when the parameter is empty (nothing when both are).
        void putExpression(Statement *statement, const QString &key,
                           const QString &fallback = QString());
        // S(key), or `fallback` as a string literal when the parameter is empty.
        void putString(Statement *statement, const QString &key,
                       const QString &fallback = QString());
        // B(key); nothing when the parameter is empty.
        void putBoolean(Statement *statement, const QString &key);
        // The four style entries the annotations and the bubble-point analysis start with.
        void putStyleDefaults(Statement *statement);
        QString text() const;

    private:
        QMap<QString, QString> m_entries;
    };

    Assembler(QObject *parent, ProcessManager *pm);

    void assemble(Program *program);
    void assembleSequence(Sequence *sequence);
    void assembleStatement(Statement *statement);
    // Appends `text` as one or more lines; only its first line is indented. The lines belong to
    // `statement`, or to the statement of the line before when it is null.
    void emitLine(Statement *statement, const QString &text);
    // "__" + prefix + a counter in base 36 shared by every prefix of the compilation.
    QString uniqueName(const QString &prefix);

    // A statement the compilation refused and why; a run reports the first before it starts.
    struct Refusal
    {
        QPointer<Statement> statement;
        QString reason;
    };

    QString source() const { return m_source; }
    // The source as a log may show it: the value of every secret parameter (an HTTP header
    // with a token) written as "***".
    QString loggableSource() const;
    const QList<Refusal> &refusals() const { return m_refusals; }
    // Element i names the statement of line i + 1; null where no statement had emitted yet.
    const QList<QPointer<Statement>> &lineStatements() const { return m_lines; }
    NameRegistry *nameRegistry() const;

    // The command named `key`; 0 and ok false when there is none, with a warning when the
    // caller passes no ok flag.
    static Command stringToEnum(const QByteArray &key, bool *ok = nullptr);
    // The statement's command ("TIMER START" is CMD_TIMER_START); ok false when it names none.
    static Command commandOf(Statement *statement, bool *ok);

    // How a generator turns a parameter into script text.
    // The value as text: 1.0 gives "1", a missing key the empty text.
    static QString raw(Statement *statement, const QString &key);
    // The raw text as an expression argument: empty gives "undefined", a comma wraps it in
    // parentheses so that it stays one argument, and a line comment it may end in is closed by a
    // line break.
    static QString expression(Statement *statement, const QString &key);
    static QString expressionOr(Statement *statement, const QString &key, const QString &fallback);
    // The raw text where it stands as code of its own (an assignment's target, a name handed
    // on): as it is, but ended by a line break when a line comment may close it.
    static QString target(Statement *statement, const QString &key);
    // The raw text as a JSON string literal.
    static QString string(Statement *statement, const QString &key);
    static QString integer(Statement *statement, const QString &key);
    static QString boolean(Statement *statement, const QString &key);
    // The raw text is empty once white space is trimmed.
    static bool isEmpty(Statement *statement, const QString &key);
    static Sequence *body(Statement *statement, const QString &key);
    // True at run time when the expression under `key` names a parameter object.
    static QString parameterTest(Statement *statement, const QString &key);

    static QString toExpression(const QString &text);
    static QString toStringLiteral(const QString &text);

private:
    void emitSet(Statement *s);
    void emitControl(Statement *s);
    void emitRamp(Statement *s);
    void emitWait(Statement *s);
    void emitWaitUntil(Statement *s);
    void emitCall(Statement *s);
    void emitStop(Statement *s);
    void emitPrint(Statement *s);
    void emitTimerStart(Statement *s);
    void emitTimerStop(Statement *s);
    void emitTriggerEnable(Statement *s);
    void emitTriggerDisable(Statement *s);
    // The body of IF, an else-if or WHILE: the sequence, or an empty block when there is none.
    void assembleBlock(Sequence *sequence);
    static int elseIfCount(Statement *s);
    void emitIf(Statement *s);
    void emitWhile(Statement *s);
    void emitReturn(Statement *s);
    void emitVar(Statement *s);
    void emitEval(Statement *s);
    void emitBind(Statement *s);
    void emitReset(Statement *s);
    void emitDeviceAction(Statement *s);
    void emitHttp(Statement *s);
    void emitDose(Statement *s);

    void emitPopup(Statement *s);
    void emitInput(Statement *s);
    void emitLogStart(Statement *s);
    void emitAnnotateClear(Statement *s);
    void emitAnnotation(Statement *s, int type, const QStringList &entries,
                        const QHash<QString, QString> &defaults);
    void emitReportData(Statement *s);
    void emitReportObject(Statement *s, const QString &type, const QString &name,
                          ObjectLiteral options);
    void emitReportGraph(Statement *s);
    void emitReportImage(Statement *s);
    void emitReportTable(Statement *s);
    void emitReportTemplate(Statement *s);
    void emitReportSave(Statement *s);
    void emitAuditEvent(Statement *s);
    void emitBubblepoint(Statement *s);
    void emitSearch(Statement *s);
    // The registered table's fields, or false when no table has the name R(table).
    bool tableFields(Statement *s, QStringList *fields) const;
    void emitFieldBlock(Statement *s, const QString &prefix, const QString &name,
                        const QStringList &fields);
    void emitTableInsert(Statement *s);
    void emitTableSelect(Statement *s);
    void emitTableUpdate(Statement *s);
    void emitTableDelete(Statement *s);
    void emitTableSave(Statement *s);
    void emitTableLoad(Statement *s);

    QString m_source;
    // The texts of secret parameters as they went into the source.
    QStringList m_secretTexts;
    int m_indent = 0;
    Statement *m_current = nullptr;
    QList<QPointer<Statement>> m_lines;
    QList<Refusal> m_refusals;
    ProcessManager *m_processManager;
    int m_nameCounter = 0;
};

} // namespace zel
