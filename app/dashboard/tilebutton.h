#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

#include <QVariant>

namespace zel {
class Parameter;
class ProcessManager;
class Program;
} // namespace zel

Q_MOC_INCLUDE("zel/automation/program.h")
Q_MOC_INCLUDE("zel/core/param/parameter.h")

// The dashboard's push button: a glyph and the title as caption; a press starts the button's own
// program, `action`. A checkable button toggles `checked`; with an `option` parameter it is one
// choice of a group of buttons sharing that parameter: checking it writes its `optionValue` into
// the parameter, and every button of the group follows the parameter's value (checked while the
// value equals its `optionValue` by variant equality).
//
// Only a direct check reaches the plant: following the parameter, undo and redo set `checked`
// without writing, and an empty `optionValue` is never written. The option is not owned.
// Colours are texts as for every tile. No title bar. GUI thread only.
class APP_DASHBOARD_EXPORT TileButton : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Complex constructor, use JsonContext instead")
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(QString iconColor READ iconColor WRITE setIconColor NOTIFY iconColorChanged)
    Q_PROPERTY(QString checkedColor READ checkedColor WRITE setCheckedColor NOTIFY
                   checkedColorChanged)
    Q_PROPERTY(int textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)
    Q_PROPERTY(int iconSize READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool leftToRight READ leftToRight WRITE setLeftToRight NOTIFY leftToRightChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)
    Q_PROPERTY(bool checkable READ checkable WRITE setCheckable NOTIFY checkableChanged)
    Q_PROPERTY(zel::Parameter *option READ option WRITE setOption NOTIFY optionChanged)
    Q_PROPERTY(QVariant optionValue READ optionValue WRITE setOptionValue NOTIFY
                   optionValueChanged)
    Q_PROPERTY(zel::Program *action READ action CONSTANT)

public:
    Q_INVOKABLE TileButton(QObject *parent, zel::ZelHistory *history,
                           zel::ProcessManager *processManager);
    ~TileButton() override;

    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    QString color() const { return m_color; }
    void setColor(const QString &color);
    QString textColor() const { return m_textColor; }
    void setTextColor(const QString &textColor);
    QString iconColor() const { return m_iconColor; }
    void setIconColor(const QString &iconColor);
    QString checkedColor() const { return m_checkedColor; }
    void setCheckedColor(const QString &checkedColor);
    int textSize() const { return m_textSize; }
    void setTextSize(int textSize);
    int iconSize() const { return m_iconSize; }
    void setIconSize(int iconSize);
    int radius() const { return m_radius; }
    void setRadius(int radius);
    bool leftToRight() const { return m_leftToRight; }
    void setLeftToRight(bool leftToRight);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    bool checkable() const { return m_checkable; }
    void setCheckable(bool checkable);
    zel::Parameter *option() const { return m_option; }
    void setOption(zel::Parameter *option);
    QVariant optionValue() const { return m_optionValue; }
    void setOptionValue(const QVariant &optionValue);
    zel::Program *action() const { return m_action; }
    // The action program keeps a history of its own: the settings dialog takes its JSON when
    // it opens and, when it closes, records what changed in between as one record of the
    // tile's history, inside the dialog's undo step.
    Q_INVOKABLE QJsonValue actionSnapshot() const;
    Q_INVOKABLE void recordActionEdits(const QJsonValue &before);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void iconChanged();
    void colorChanged();
    void textColorChanged();
    void iconColorChanged();
    void textSizeChanged();
    void iconSizeChanged();
    void radiusChanged();
    void leftToRightChanged();
    void enabledChanged();
    void checkedChanged();
    void checkedColorChanged();
    void checkableChanged();
    void optionChanged();
    void optionValueChanged();

private slots:
    void optionDestroyedHandler(QObject *o);
    void optionValueHandler();

private:
    zel::Program *m_action = nullptr;
    zel::Parameter *m_option = nullptr;
    QVariant m_optionValue;
    QString m_icon = QStringLiteral("help");
    QString m_color = QStringLiteral("Button");
    QString m_textColor = QStringLiteral("Button Text");
    QString m_iconColor = QStringLiteral("Button Icon");
    QString m_checkedColor = QStringLiteral("Highlight");
    int m_textSize = 14;
    int m_iconSize = 40;
    int m_radius = 0;
    bool m_leftToRight = false;
    bool m_enabled = true;
    bool m_checked = false;
    bool m_checkable = false;
};
