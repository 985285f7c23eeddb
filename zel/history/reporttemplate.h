#pragma once

#include "zel_history_export.h"

#include "zel/core/tables/reportobject.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zel {

class NameRegistry;
class ObjectFactoryRegistry;

// A named HTML template of the project that programs put into reports: `templateExpr` holds
// HTML with placeholders "${VARIABLE}" or "${VARIABLE:EXPRESSION}", `arguments` the distinct
// placeholder names in order of first appearance (no nesting here: the first "}" ends a
// placeholder). Listed by its objectName in the name registry's "zel::ReportTemplate"
// category; owned by its parent in the project tree. Stored as {"objectName",
// "templateExpr"}. GUI thread only.
class ZEL_HISTORY_EXPORT ReportTemplate : public QObject, public JsonSerializable, public Reportable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::Reportable)
    Q_MOC_INCLUDE("zel/serialize/nameregistry.h")
    QML_ELEMENT
    QML_UNCREATABLE("Report templates are made by the project")
    Q_PROPERTY(QString templateExpr READ templateExpr WRITE setTemplateExpr NOTIFY
                       templateExprChanged)
    Q_PROPERTY(QStringList arguments READ arguments NOTIFY argumentsChanged)

public:
    Q_INVOKABLE ReportTemplate(QObject *parent, zel::NameRegistry *registry);
    ~ReportTemplate() override;

    QString templateExpr() const { return m_templateExpr; }
    void setTemplateExpr(const QString &text);
    QStringList arguments() const { return m_arguments; }

    // The placeholder names of a template text, as `arguments` lists them.
    static QStringList argumentsOf(const QString &text);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    std::shared_ptr<ReportObject> createReportObject(const QVariantMap &options,
                                                     QJSEngine &engine) override;

    // Lets the factory registry make report templates by type, with this name registry.
    static void registerFactory(ObjectFactoryRegistry &factories, NameRegistry *registry);

signals:
    void templateExprChanged();
    void argumentsChanged();

private:
    void storeTemplateExpr(const QString &text);

    NameRegistry *const m_registry;
    QString m_templateExpr;
    QStringList m_arguments;
};

} // namespace zel
