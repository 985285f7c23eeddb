#pragma once

#include "zel_automation_export.h"

#include "zel/automation/statement.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/namedobject.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

namespace zel {

// One command of the statement catalogue: its palette section, its display name and the
// blueprint statement whose parameters are the defaults of a new statement. Read once from the
// catalogue by CommandFactory, which owns it; the blueprint never changes afterwards and has no
// history. GUI thread only.
class ZEL_AUTOMATION_EXPORT CommandClass : public QObject,
                                           public JsonSerializable,
                                           public NamedObject
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::NamedObject)
    QML_ELEMENT
    QML_UNCREATABLE("Command classes come from the statement catalogue")
    Q_PROPERTY(QString command READ command WRITE setCommand NOTIFY commandChanged FINAL)
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(zel::Statement *blueprint READ blueprint CONSTANT FINAL)
    Q_PROPERTY(QStringList secretParameters READ secretParameters CONSTANT FINAL)

public:
    Q_INVOKABLE explicit CommandClass(QObject *parent = nullptr);
    ~CommandClass() override;

    QString command() const { return m_command; }
    void setCommand(const QString &command);
    QString section() const override { return m_section; }
    void setSection(const QString &section);
    QString name() const override { return m_name; }
    void setName(const QString &name);
    Statement *blueprint() { return &m_blueprint; }
    // The parameters whose values may hold credentials (an HTTP header with a token): whatever
    // reports on statements shows them masked.
    QStringList secretParameters() const { return m_secretParameters; }
    Q_INVOKABLE bool isSecretParameter(const QString &parameter) const
    {
        return m_secretParameters.contains(parameter);
    }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void commandChanged();
    void sectionChanged();
    void nameChanged();

private:
    QString m_command;
    QString m_section;
    QString m_name;
    QStringList m_secretParameters;
    Statement m_blueprint { this, nullptr };
};

} // namespace zel
