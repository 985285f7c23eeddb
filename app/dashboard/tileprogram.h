#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

#include <QQmlPropertyMap>
#include <QVariantList>

namespace zel {
class Program;
} // namespace zel

Q_MOC_INCLUDE("zel/automation/program.h")

// One automation program on a dashboard: the view shows its name, description, run controls
// and an expression field per argument. The tile refers to the program (not owned: programs
// belong to the process manager) and keeps, per argument name, the expression text typed for
// it; makeArgumentList() turns these texts, or the arguments' defaults, into the values of a
// start. The title bar colours are not recorded as edits. GUI thread only.
class APP_DASHBOARD_EXPORT TileProgram : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Complex constructor, use JsonContext instead")
    Q_PROPERTY(zel::Program *program READ program WRITE setProgram NOTIFY programChanged)
    Q_PROPERTY(QString titlebarColor READ titlebarColor WRITE setTitlebarColor NOTIFY
                   titlebarColorChanged)
    Q_PROPERTY(QString titleTextColor READ titleTextColor WRITE setTitleTextColor NOTIFY
                   titleTextColorChanged)
    Q_PROPERTY(QQmlPropertyMap *arguments READ arguments CONSTANT)

public:
    Q_INVOKABLE TileProgram(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileProgram() override;

    zel::Program *program() const { return m_program; }
    void setProgram(zel::Program *program);
    QString titlebarColor() const { return m_titlebarColor; }
    void setTitlebarColor(const QString &color);
    QString titleTextColor() const { return m_titleTextColor; }
    void setTitleTextColor(const QString &color);
    QQmlPropertyMap *arguments() { return &m_arguments; }

    bool hasTitlebar() const override { return true; }

    // One value per argument of the program, in argument order: the typed text, or else the
    // argument's default expression, evaluated keeping references (a parameter named by the
    // text comes as the parameter itself). Empty texts and failing ones give an invalid value.
    Q_INVOKABLE QVariantList makeArgumentList();

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void programChanged();
    void titlebarColorChanged();
    void titleTextColorChanged();

private slots:
    void programDestroyed(QObject *obj);

private:
    zel::Program *m_program = nullptr;
    QString m_titlebarColor = QStringLiteral("Titlebar");
    QString m_titleTextColor = QStringLiteral("Titlebar Text");
    QQmlPropertyMap m_arguments;
};
