#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

namespace zel {
class Parameter;
class ZelList;
} // namespace zel

Q_MOC_INCLUDE("zel/core/param/context.h")
Q_MOC_INCLUDE("zel/core/param/parameter.h")
Q_MOC_INCLUDE("zel/serialize/zellist.h")

// A group of parameters shown as rows (name, value, unit, optionally the description) under a
// title bar. The tile holds references to parameters of the context in display order, never
// owning them; a parameter that goes away leaves the group. Reads the single-parameter tiles
// of old files ("TileParam" with "param") as groups of one without a title bar. Everything but
// `readOnly` is recorded for undo. GUI thread only.
class APP_DASHBOARD_EXPORT TileParameters : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ZelList *parameters READ parameters CONSTANT)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QString titlebarColor READ titlebarColor WRITE setTitlebarColor NOTIFY
                   titlebarColorChanged)
    Q_PROPERTY(QString titleTextColor READ titleTextColor WRITE setTitleTextColor NOTIFY
                   titleTextColorChanged)
    Q_PROPERTY(QString textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(QString backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY
                   backgroundColorChanged)
    Q_PROPERTY(bool showDescription READ showDescription WRITE setShowDescription NOTIFY
                   showDescriptionChanged)
    Q_PROPERTY(bool showLabel READ showLabel WRITE setShowLabel NOTIFY showLabelChanged)
    Q_PROPERTY(bool colorLabels READ colorLabels WRITE setColorLabels NOTIFY colorLabelsChanged)
    Q_PROPERTY(bool gridAlignRows READ gridAlignRows WRITE setGridAlignRows NOTIFY
                   gridAlignRowsChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)

public:
    Q_INVOKABLE TileParameters(QObject *parent, zel::ZelHistory *history,
                               zel::Context *context);
    ~TileParameters() override;

    zel::ZelList *parameters() const { return m_parameters; }
    int fontSize() const { return m_fontSize; }
    void setFontSize(int fontSize);
    QString backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QString &color);
    QString textColor() const { return m_textColor; }
    void setTextColor(const QString &color);
    QString titlebarColor() const { return m_titlebarColor; }
    void setTitlebarColor(const QString &color);
    QString titleTextColor() const { return m_titleTextColor; }
    void setTitleTextColor(const QString &color);
    bool showDescription() const { return m_showDescription; }
    void setShowDescription(bool show);
    bool showLabel() const { return m_showLabel; }
    void setShowLabel(bool show);
    bool colorLabels() const { return m_colorLabels; }
    void setColorLabels(bool colorLabels);
    bool gridAlignRows() const { return m_gridAlignRows; }
    void setGridAlignRows(bool align);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    bool hasTitlebar() const override { return true; }

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    Q_INVOKABLE void add(zel::Parameter *param);
    Q_INVOKABLE bool contains(zel::Parameter *param) const;
    Q_INVOKABLE void remove(zel::Parameter *param);

signals:
    void fontSizeChanged();
    void textColorChanged();
    void titlebarColorChanged();
    void titleTextColorChanged();
    void backgroundColorChanged();
    void showDescriptionChanged();
    void showLabelChanged();
    void colorLabelsChanged();
    void gridAlignRowsChanged();
    void readOnlyChanged();

private:
    // Reads the "param" key of the single-parameter tiles of old files.
    void readLegacyParameter(const QJsonValue &param, zel::JsonContext *context);

    int m_fontSize = 14;
    QString m_backgroundColor = QStringLiteral("Transparent");
    QString m_textColor = QStringLiteral("Regular Text");
    QString m_titlebarColor = QStringLiteral("Titlebar");
    QString m_titleTextColor = QStringLiteral("Titlebar Text");
    bool m_showDescription = false;
    bool m_showLabel = true;
    bool m_colorLabels = true;
    bool m_gridAlignRows = false;
    zel::ZelList *m_parameters = nullptr;
    bool m_readOnly = false;
};
