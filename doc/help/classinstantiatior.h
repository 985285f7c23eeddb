#pragma once

#include "doc_help_export.h"

#include "zel/serialize/namedobject.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One class the user may add to a list, as an add menu or the object selector shows it: its
// display name, the group path it is listed under and the class name to instantiate. Its name
// and section are what selectors read through NamedObject. Made by
// ClassDescriptions.makeClassList; nothing changes after construction.
class DOC_HELP_EXPORT ClassInstantiatior : public QObject, public zel::NamedObject
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject)
    QML_ELEMENT
    QML_UNCREATABLE("Made by ClassDescriptions.makeClassList")
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
    Q_PROPERTY(QString section READ section CONSTANT FINAL)
    Q_PROPERTY(QString typeName READ typeName CONSTANT FINAL)

public:
    ClassInstantiatior(QObject *parent, const QString &typeName, const QString &name,
                       const QString &section);
    ~ClassInstantiatior() override;

    QString name() const override { return m_name; }
    QString section() const override { return m_section; }
    QString typeName() const { return m_typeName; }

private:
    const QString m_typeName;
    const QString m_name;
    const QString m_section;
};
