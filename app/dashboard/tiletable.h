#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

namespace zel {
class Table;
} // namespace zel

Q_MOC_INCLUDE("zel/core/tables/table.h")

// One data table under a title bar in chosen colours. The table is owned elsewhere (several
// tiles may show it) and forgotten when it goes. Changing the table or a colour is layout, not
// an edit: nothing is recorded while editing, and only the base properties are undoable. The
// deletion of the tile records them all, so that undo of the deletion gives them back.
// GUI thread only.
class APP_DASHBOARD_EXPORT TileTable : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString titlebarColor READ titlebarColor WRITE setTitlebarColor NOTIFY
                   titlebarColorChanged)
    Q_PROPERTY(QString titleTextColor READ titleTextColor WRITE setTitleTextColor NOTIFY
                   titleTextColorChanged)
    Q_PROPERTY(zel::Table *table READ table WRITE setTable NOTIFY tableChanged)

public:
    Q_INVOKABLE TileTable(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileTable() override;

    bool hasTitlebar() const override { return true; }

    zel::Table *table() const { return m_table; }
    void setTable(zel::Table *table);
    QString titlebarColor() const { return m_titlebarColor; }
    void setTitlebarColor(const QString &titlebarColor);
    QString titleTextColor() const { return m_titleTextColor; }
    void setTitleTextColor(const QString &titleTextColor);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void tableChanged();
    void titlebarColorChanged();
    void titleTextColorChanged();

private slots:
    void tableDestroyedHandler(QObject *o);

private:
    zel::Table *m_table = nullptr;
    QString m_titlebarColor = QStringLiteral("Titlebar");
    QString m_titleTextColor = QStringLiteral("Titlebar Text");
};
