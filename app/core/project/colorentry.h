#pragma once

#include "app_core_export.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/namedobject.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One custom colour of the project: a name and a colour, kept in the project's colorEntries in
// the order the user arranged them. Stored as {"name", "color"} with the colour as "#rrggbb":
// the alpha channel is not kept. Owned by the project's colour list; GUI thread only.
class APP_CORE_EXPORT ColorEntry : public QObject,
                                   public zel::NamedObject,
                                   public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("Made by the project's colour list")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    Q_INVOKABLE explicit ColorEntry(QObject *parent = nullptr);
    ~ColorEntry() override;

    QString name() const override { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    QColor m_color;
};
