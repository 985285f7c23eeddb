/*
 * Walks a QObject tree depth first and logs each place where a text occurs: in object names,
 * binding expressions, arguments' default values and statements' string parameters. Results go
 * only to the info log; nothing is returned or changed. One path list is shared by the whole
 * recursion and becomes the prefix of each logged line, while the command catalogue decides which
 * parameter values are masked. Matching is case-sensitive, and an empty search text matches
 * everything tested.
 */
#include "app/searchandreplace/searchandreplace.h"

#include "zel/automation/commandclass.h"
#include "zel/automation/commandfactory.h"
#include "zel/automation/program.h"
#include "zel/automation/statement.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/binding.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QQmlEngine>

SearchAndReplace::SearchAndReplace(QObject *parent)
    : QObject(parent)
{
}

void SearchAndReplace::setCatalogue(zel::CommandFactory *catalogue)
{
    // A catalogue set here takes precedence over the engine's singleton; with null, isSecret looks
    // the singleton up again.
    m_catalogue = catalogue;
}

void SearchAndReplace::search(const QString &string, QObject *root)
{
    QList<const QObject *> path;
    searchObject(string, root, path);
    // Holds for a null root too, since searchObject then returns before appending.
    Q_ASSERT_X(path.isEmpty(), "SearchAndReplace::search", "path.isEmpty()");
}

QString SearchAndReplace::pathText(const QList<const QObject *> &path)
{
    QString text;
    for (const QObject *object : path) {
        const QString name = zel::NamedObject::nameOf(object);
        // Unnamed objects leave no gap: "Main", "", "Pump" gives "Main/Pump".
        if (name.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('/');
        text += name;
    }
    return text;
}

// Items are separated by one space; names, tags and labels go out as they are, the found texts
// quoted (the logging facility's form for text, which shows blanks and line breaks).
void SearchAndReplace::searchObject(const QString &string, QObject *object,
                                    QList<const QObject *> &path)
{
    if (!object)
        return;
    // Appended before the tests, so a logged path ends with the matching object itself.
    path.append(object);

    // Independent of the type tests below, so one object can yield both a name line and a content
    // line.
    if (zel::NamedObject::nameOf(object).contains(string))
        qInfo().noquote() << pathText(path) << "(name)";

    if (auto *binding = qobject_cast<zel::Binding *>(object)) {
        const QString expression = binding->expression();
        if (expression.contains(string))
            (qInfo().noquote() << pathText(path) << "(binding)" << "expr:").quote() << expression;
    } else if (auto *argument = qobject_cast<zel::ProgramArgument *>(object)) {
        const QString defaultValue = argument->defaultValue();
        if (defaultValue.contains(string))
            (qInfo().noquote() << pathText(path) << "(argument)" << "defaultValue:").quote()
                    << defaultValue;
    } else if (auto *statement = qobject_cast<zel::Statement *>(object)) {
        const QHash<QString, QVariant> &parameters = statement->parameterHash();
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            // A number is not searched as text: an int 5 is not found by "5".
            if (it->metaType().id() != QMetaType::QString)
                continue;
            const QString value = it->toString();
            if (!value.contains(string))
                continue;
            const QString command = statement->command();
            // The stream writes its line when destroyed at the end of the iteration, giving one
            // line per matching parameter. Quoting stays as last set, hence the switch before each
            // piece.
            QDebug line = qInfo().noquote();
            line << pathText(path) << "(command)";
            line.quote() << command;
            line.noquote() << "arg:";
            line.quote() << it.key();
            line.noquote() << "value:";
            if (isSecret(command, it.key()))
                line << "***";
            else
                line.quote() << value;
        }
    }

    // The list is copied: a child made or removed by a slot during the walk cannot upset it.
    const QObjectList children = object->children();
    for (QObject *child : children)
        searchObject(string, child, path);

    // Undoes this call's append, so the next sibling starts from the parent's path.
    path.removeLast();
}

bool SearchAndReplace::isSecret(const QString &command, const QString &parameter)
{
    // The lookup is kept once it succeeds; without an engine it is tried again on the next call.
    if (!m_catalogue) {
        if (QQmlEngine *engine = qmlEngine(this))
            m_catalogue = zel::QmlSingletonStack::get(engine)->instance<zel::CommandFactory>(
                    "zel.automation", "CommandFactory");
    }
    if (!m_catalogue)
        return false;
    const zel::CommandClass *commandClass = m_catalogue->lookupClass(command);
    // A command unknown to the catalogue counts as having no secret parameters.
    return commandClass && commandClass->isSecretParameter(parameter);
}
