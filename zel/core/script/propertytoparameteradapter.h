#pragma once

#include "zel_core_export.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace zel {

class Context;
class Parameter;

// Brings a script or binding value into the form a property takes: an enumeration value must
// have a key (else a "[convertToType]" warning and false: nothing is written); a list for a
// QList<double> property becomes a list of doubles. Other values pass unchanged.
ZEL_CORE_EXPORT bool convertToType(const QMetaProperty &property, QVariant &value);

// Mirrors a QObject property in a parameter (a property parameter), both ways, as raw values:
// a change of the property becomes the parameter's raw value (and its value through the
// filter chain); a new raw value of the parameter is written into the property. A QObject
// child of the parameter; watches the object through a guarded pointer. GUI thread only.
class ZEL_CORE_EXPORT PropertyToParameterAdapter : public QObject
{
    Q_OBJECT

public:
    // The property must have a change signal.
    PropertyToParameterAdapter(Parameter *parameter, QObject *object,
                               const QMetaProperty &property);
    ~PropertyToParameterAdapter() override;

    // Follows a dotted path from `owner` through QObject-pointer properties and creates a
    // parameter (child of parameterParent, named by the whole path) mirroring the last
    // property; null when nothing was created ("Object doesn't exist" / "Property doesn't
    // exist" warnings on a broken path; silently for a last part that names no property or a
    // property without a change signal).
    static Parameter *create(QObject *parameterParent, Context *context, QObject *owner,
                             const QString &propertyPath);

    Parameter *parameter() const { return m_parameter; }
    QObject *object() const { return m_object; }
    QMetaProperty property() const { return m_property; }

private slots:
    void updateProperty();
    void propertyChanged();

private:
    Parameter *const m_parameter;
    QPointer<QObject> m_object;
    QMetaProperty m_property;
};

} // namespace zel
