#pragma once

#include "zel_automation_export.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include "zel/automation/commandclass.h"
#include "zel/automation/statement.h"
#include "zel/serialize/objectlistmodel.h"

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
QT_END_NAMESPACE

namespace zel {

class ObjectFactoryRegistry;

// The statement catalogue: the commands a program may contain, read on first use from the
// embedded ":/zel/automation/statements.json" into CommandClass objects in file order. Offers
// them as a list model to the statement palette, looks them up by command and makes new,
// independent statements from their blueprints. Keeps a factory registry of its own in front
// of the application's that makes statements and sequences without history.
//
// A QML singleton of zel.automation, owned by the engine's QmlSingletonStack. A catalogue that
// cannot be read stays empty with a warning and is read again on the next access. GUI thread
// only.
class ZEL_AUTOMATION_EXPORT CommandFactory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zel::ObjectListModel *commandList READ commandList CONSTANT FINAL)

public:
    static const QString DefaultCatalogPath;

    // `catalogPath` is the catalogue's file; only tests give another one. No default
    // constructor: the QML engine would prefer it to create() and skip the parent registry.
    CommandFactory(QObject *parent, ObjectFactoryRegistry *parentRegistry,
                   const QString &catalogPath = DefaultCatalogPath);
    ~CommandFactory() override;

    static CommandFactory *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    ObjectListModel *commandList();
    ObjectFactoryRegistry *factoryRegistry() const { return m_registry; }

    // The class of `command`, or null when the catalogue has no such command.
    Q_INVOKABLE zel::CommandClass *lookupClass(const QString &command);
    // A new statement of `command` with copies of the blueprint's parameters and new, empty
    // nested sequences, under `parent` (the caller owns it when there is none). Null when the
    // catalogue has no such command.
    Q_INVOKABLE zel::Statement *create(const QString &command, QObject *parent = nullptr);

private:
    void ensureLoaded();

    ObjectListModel *m_commandList = nullptr;
    QMap<QString, CommandClass *> m_commands;
    ObjectFactoryRegistry *m_registry = nullptr;
    QString m_catalogPath;
};

} // namespace zel
