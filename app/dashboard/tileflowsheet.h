#pragma once

#include "app_dashboard_export.h"

#include "app/dashboard/tile.h"

class SheetSpace;

Q_MOC_INCLUDE("app/flowsheet/sheetspace.h")

// One flowsheet page embedded in a dashboard with its own pan position, zoom, grid and lock, so
// that an operator watches and operates a process diagram next to other tiles. The page is not
// owned; the title follows its name (and keeps the last one when the page is deleted). The view
// writes pan and zoom back, so they are undoable edits like any other, merged per gesture.
// GUI thread only.
class APP_DASHBOARD_EXPORT TileFlowsheet : public Tile
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("C++ Only")
    Q_PROPERTY(SheetSpace *sheetSpace READ sheetSpace WRITE setSheetSpace NOTIFY
                   sheetSpaceChanged)
    Q_PROPERTY(QString titlebarColor READ titlebarColor WRITE setTitlebarColor NOTIFY
                   titlebarColorChanged)
    Q_PROPERTY(QString titleTextColor READ titleTextColor WRITE setTitleTextColor NOTIFY
                   titleTextColorChanged)
    Q_PROPERTY(int xSheet READ xSheet WRITE setXSheet NOTIFY xSheetChanged)
    Q_PROPERTY(int ySheet READ ySheet WRITE setYSheet NOTIFY ySheetChanged)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(bool showGrid READ showGrid WRITE setShowGrid NOTIFY showGridChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)

public:
    Q_INVOKABLE TileFlowsheet(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~TileFlowsheet() override;

    bool hasTitlebar() const override { return true; }

    SheetSpace *sheetSpace() const { return m_sheetSpace; }
    void setSheetSpace(SheetSpace *sheetSpace);
    QString titlebarColor() const { return m_titlebarColor; }
    void setTitlebarColor(const QString &titlebarColor);
    QString titleTextColor() const { return m_titleTextColor; }
    void setTitleTextColor(const QString &titleTextColor);
    int xSheet() const { return m_xSheet; }
    void setXSheet(int xSheet);
    int ySheet() const { return m_ySheet; }
    void setYSheet(int ySheet);
    double scale() const { return m_scale; }
    // Non-finite values are ignored: a NaN would never compare equal and record on every write.
    void setScale(double scale);
    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool showGrid);
    bool locked() const { return m_locked; }
    void setLocked(bool locked);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void sheetSpaceChanged();
    void titlebarColorChanged();
    void titleTextColorChanged();
    void xSheetChanged();
    void ySheetChanged();
    void scaleChanged();
    void showGridChanged();
    void lockedChanged();

private slots:
    void sheetSpaceDestroyedHandler(QObject *o);
    void updateTitle();

private:
    SheetSpace *m_sheetSpace = nullptr;
    QString m_titlebarColor = QStringLiteral("Titlebar");
    QString m_titleTextColor = QStringLiteral("Titlebar Text");
    int m_xSheet = 0;
    int m_ySheet = 0;
    double m_scale = 1.0;
    bool m_showGrid = false;
    bool m_locked = false;
};
