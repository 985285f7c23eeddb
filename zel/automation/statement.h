#pragma once

#include "zel_automation_export.h"

#include "zel/crypto/scrambler.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/zelobject.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zel {

class Sequence;

// One step of an automation program: a command of the statement catalogue and its named
// parameters. The parameter hash is the store; QML edits it through a property map made on first
// read, whose writes come back through propertyChangedHandler, as every other change does. An
// object held as a parameter (a nested Sequence: the branch of an IF, the body of a WHILE) is a
// child of the statement and is deleted when an edit replaces it.
//
// Edits of the command, the inactive flag and the parameters are recorded in the statement's
// history once its creation is recorded; destruction first clears all three into the history, so
// that undoing it brings the statement back whole under its id. Owned by its Sequence (or its
// maker). GUI thread only.
class ZEL_AUTOMATION_EXPORT Statement : public ZelObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("Statements are made by CommandFactory or read from JSON")
    Q_PROPERTY(QString command READ command WRITE setCommand NOTIFY commandChanged FINAL)
    Q_PROPERTY(QQmlPropertyMap *parameters READ parameters CONSTANT FINAL)
    Q_PROPERTY(int line READ line WRITE setLine NOTIFY lineChanged FINAL)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged FINAL)
    Q_PROPERTY(double implicitHeight READ implicitHeight WRITE setImplicitHeight NOTIFY
                   implicitHeightChanged FINAL)
    Q_PROPERTY(bool inactive READ inactive WRITE setInactive NOTIFY inactiveChanged FINAL)

public:
    enum PopupMode {
        PopupOk = 0,
        PopupOkCancel = 1,
        PopupYesNo = 2,
    };
    Q_ENUM(PopupMode)

    using Visitor = std::function<void(Statement *)>;

    Q_INVOKABLE Statement(QObject *parent, zel::ZelHistory *history = nullptr);
    ~Statement() override;

    QString command() const { return m_command; }
    void setCommand(const QString &command);
    QQmlPropertyMap *parameters();
    int line() const { return m_line; }
    void setLine(int line);
    QString error() const { return m_error; }
    void setError(const QString &error);
    double implicitHeight() const { return m_implicitHeight; }
    void setImplicitHeight(double implicitHeight);
    bool inactive() const { return m_inactive; }
    void setInactive(bool inactive);
    QString section() const { return m_section; }

    // The parameter store; an absent key reads as an invalid value.
    const QHash<QString, QVariant> &parameterHash() const { return m_parameters; }
    QVariant parameter(const QString &key) const { return m_parameters.value(key); }
    // Sets one parameter as a write from QML would: into the map (when it exists), then
    // through propertyChangedHandler. An invalid value unsets the key.
    void setParameter(const QString &key, const QVariant &value);

    // Detaches the object held under `key` without deleting it and unsets the key; the caller
    // owns the object. Null, and nothing changed, when the key holds no object.
    Q_INVOKABLE zel::ZelObject *takeObject(const QString &key);

    // Calls `visitor` on this statement, then walks every Sequence held as a parameter.
    void visit(const Visitor &visitor);

    // The object a parameter value holds when it holds a pointer to a QObject (or subclass);
    // null for every other value.
    static QObject *heldObject(const QVariant &value);

    // The parameters of `command` that the embedded catalogue marks secret. Their values are
    // written scrambled (with a marker) and read back in the clear; a clear value written by an
    // older version reads as it stands.
    static QStringList secretParameters(const QString &command);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void commandChanged();
    void lineChanged();
    void errorChanged();
    void implicitHeightChanged();
    void inactiveChanged();

private slots:
    void propertyChangedHandler(const QString &key, const QVariant &value);

private:
    // Recording needs the creation recorded too: edits of a statement whose creation the
    // history never saw could not be replayed once it is gone.
    bool recording() const { return recordingHistory() && objectCreationIsRecorded(); }
    // Applies the upgrades of data written by older versions to freshly read parameters.
    void upgradeParameters(QVariantMap &parameters, int jsonVersion) const;

    QString m_command;
    QHash<QString, QVariant> m_parameters;
    // The stored forms of the secret parameters, by key.
    QHash<QString, StoredSecret> m_secrets;
    QQmlPropertyMap *m_parameterMap = nullptr;
    QString m_error;
    QString m_section;
    double m_implicitHeight = 0.0;
    int m_line = 0;
    bool m_inactive = false;
};

} // namespace zel
