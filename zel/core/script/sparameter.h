#pragma once

#include "zel_core_export.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace zel {

class Context;
class Parameter;
class SController;
class SCore;
class SParameter;

// The 32-bit handle under which the Context registered a parameter; 0 names none. A value
// type so that it survives a trip through scripts: there it compares and computes like the
// number it is (valueOf), and numbers convert back to it. Resolving a handle needs the Context
// that issued it, which an SParameter carries; the static helpers let script objects of other
// subsystems resolve the SParameter values they receive.
class ZEL_CORE_EXPORT ParamHandle
{
    Q_GADGET

public:
    constexpr ParamHandle(quint32 id = 0) noexcept
        : m_id(id)
    {
    }
    constexpr operator quint32() const noexcept { return m_id; }
    constexpr quint32 id() const noexcept { return m_id; }

    Q_INVOKABLE double valueOf() const { return m_id; }
    Q_INVOKABLE QString toString() const { return QString::number(m_id); }

    // Forward to the operations of SParameter.
    static Parameter *parameter(const SParameter &param);
    static Parameter *parameterPointer(const SParameter &param);
    static bool isValid(const SParameter &param);
    static void trackDependency(const SParameter &param);

private:
    quint32 m_id;
};

// The script value of a parameter: its handle and the SCore of the engine that made it. It
// never owns or pins the parameter: every access resolves the handle again through the
// Context, so the value of a deleted parameter reads empty and ignores writes. Reads of the
// value and display texts are reported to the engine's dependency tracking. Copied freely;
// GUI thread only.
class ZEL_CORE_EXPORT SParameter
{
    Q_GADGET
    Q_PROPERTY(zel::ParamHandle handle READ handle CONSTANT)
    Q_PROPERTY(QVariant value READ value WRITE setValue)
    Q_PROPERTY(QVariant raw READ raw WRITE setRaw)
    Q_PROPERTY(QString display READ display WRITE setDisplay)
    Q_PROPERTY(QVariant displayValue READ displayValue)
    Q_PROPERTY(zel::SController controller READ controller WRITE setController)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString unit READ unit)
    Q_PROPERTY(QString displayUnit READ displayUnit)
    Q_PROPERTY(QString description READ description)
    Q_PROPERTY(QString displayWithUnit READ displayWithUnit)
    Q_MOC_INCLUDE("zel/core/script/scontroller.h")

public:
    SParameter() = default;
    SParameter(ParamHandle handle, SCore *core);

    ParamHandle handle() const { return m_handle; }
    SCore *core() const;

    // The parameter the handle names, null when it no longer resolves.
    Parameter *parameter() const;
    bool isValid() const { return parameter() != nullptr; }
    // Reports a read of this parameter to the engine's dependency tracking.
    void trackDependency() const;

    QVariant value() const;
    void setValue(const QVariant &value) const;
    QVariant raw() const;
    void setRaw(const QVariant &raw) const;
    QString display() const;
    void setDisplay(const QString &text) const;
    QVariant displayValue() const;
    SController controller() const;
    void setController(const SController &) const { }
    QString name() const;
    QString unit() const;
    QString displayUnit() const;
    QString description() const;
    QString displayWithUnit() const;

    Q_INVOKABLE QString toString() const;
    Q_INVOKABLE QVariant valueOf() const { return value(); }

    friend ZEL_CORE_EXPORT bool operator==(const SParameter &a, const SParameter &b);

private:
    // Throws the parameter's write error into the engine, when it has one.
    void refused(Parameter *p) const;

    ParamHandle m_handle;
    // Guarded: a copy kept by other code may outlive the engine; it then resolves to nothing.
    QPointer<SCore> m_core;
};

// The generic script proxy of a wrapped QObject. Script wrappers register a meta-type
// conversion to it, so that a wrapper can be passed where any object is expected.
class ZEL_CORE_EXPORT SProxy
{
    Q_GADGET

public:
    SProxy() = default;
    explicit SProxy(QObject *object)
        : m_object(object)
    {
    }
    QObject *object() const { return m_object; }

private:
    QObject *m_object = nullptr;
};

// Registers the meta-type conversions of the script value types (numbers to ParamHandle,
// SParameter to SProxy) once per process; safe to call from any thread and any number of
// times.
ZEL_CORE_EXPORT void registerScriptValueConversions();

// A script result as a plain value: an SParameter becomes its value (a tracked read), a
// script value its variant with objects converted; anything else is returned unchanged.
ZEL_CORE_EXPORT QVariant scriptValueToVariant(const QVariant &value);
// The same, except that an SParameter stays an SParameter.
ZEL_CORE_EXPORT QVariant scriptValueToVariantOrRef(const QVariant &value);

} // namespace zel

Q_DECLARE_METATYPE(zel::ParamHandle)
Q_DECLARE_METATYPE(zel::SParameter)
Q_DECLARE_METATYPE(zel::SProxy)
