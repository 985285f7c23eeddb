#pragma once

#include "app_flowsheet_export.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"

#include <QColor>
#include <QPointer>

#include <QtQml/qqmlregistration.h>
#include <functional>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

class SheetSpace;

namespace zel {
class ZelHistory;
}

Q_MOC_INCLUDE("app/flowsheet/sheetspace.h")

// The flowsheet of the open project: the ordered pages (owned), the page shown, the mode every
// flowsheet view works in, the switches of manual control and the flow-path pass, which runs at
// most once per turn of the event loop. Also the name category of the pages. Root of the
// document "flowsheetV2.json"; nothing of it is undoable. QML singleton of app.flowsheet,
// owned by the engine's singleton stack; GUI thread only.
class APP_FLOWSHEET_EXPORT FlowSheet : public zel::DefaultNameCategory, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zel::ObjectListModel *allSheetSpaces READ allSheetSpaces CONSTANT)
    Q_PROPERTY(
        bool directControl READ directControl WRITE setDirectControl NOTIFY directControlChanged)
    Q_PROPERTY(SheetSpace *activeSheetSpace READ activeSheetSpace WRITE setActiveSheetSpace NOTIFY
                   activeSheetSpaceChanged)
    Q_PROPERTY(
        FlowSheetMode currentMode READ currentMode WRITE setCurrentMode NOTIFY currentModeChanged)
    Q_PROPERTY(bool preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(bool previewMode READ previewMode WRITE setPreviewMode NOTIFY previewModeChanged)
    Q_PROPERTY(bool lockPanZoom READ lockPanZoom WRITE setLockPanZoom NOTIFY lockPanZoomChanged)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)

public:
    enum FlowSheetMode { Normal, Edit, Control };
    Q_ENUM(FlowSheetMode)

    Q_INVOKABLE FlowSheet(QObject *parent, zel::ObjectFactoryRegistry *factoryRegistry);
    ~FlowSheet() override;

    static FlowSheet *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    zel::ObjectFactoryRegistry *factoryRegistry() const { return m_factoryRegistry; }

    // Hands each page's history to the project's change check (the start-up passes
    // ProjectManager::trackHistory): pages already present at once, later ones as they join,
    // pages of a document being read once the read is done.
    using HistoryTracker = std::function<void(zel::ZelHistory *)>;
    void setHistoryTracker(HistoryTracker tracker);

    // Watches the rights of the account manager's active role (the start-up hands it over): the
    // mode drops back to Normal as soon as the role loses the right that the mode needs, be it
    // by a logout, another login or an edited role. Read through properties, as the flowsheet
    // does not link the accounts.
    void watchRights(QObject *accountManager);

    zel::ObjectListModel *allSheetSpaces() { return &m_allSheetSpaces; }
    QList<SheetSpace *> sheetSpaces() const;

    bool directControl() const { return m_directControl; }
    void setDirectControl(bool directControl);
    SheetSpace *activeSheetSpace() const { return m_activeSheetSpace; }
    void setActiveSheetSpace(SheetSpace *page);
    FlowSheetMode currentMode() const { return m_currentMode; }
    void setCurrentMode(FlowSheetMode mode);
    bool preview() const { return m_previewMode && m_currentMode == Edit; }
    bool previewMode() const { return m_previewMode; }
    void setPreviewMode(bool previewMode);
    bool lockPanZoom() const { return m_lockPanZoom; }
    void setLockPanZoom(bool lockPanZoom);
    QColor blue() const { return QColor::fromRgbF(0.0f, 0.749f, 1.0f, 1.0f); }
    int width() const { return 4000; }
    int height() const { return 4000; }
    bool redrawPending() const { return m_redrawPending; }
    // True while a whole document is read: pages leave their clean-up to the end of the read.
    bool isReading() const { return m_reading > 0; }

    Q_INVOKABLE void createNewSheet(const QString &name);
    Q_INVOKABLE void removeSheet(int index);
    Q_INVOKABLE void clearAllSheets();
    Q_INVOKABLE void redrawFlow();

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void activeSheetSpaceChanged();
    void controlModeApply();
    void currentModeChanged();
    void directControlChanged();
    void flowPathFinished();
    void previewChanged();
    void previewModeChanged();
    void resetFlowPath();
    void startFlowPath();
    void lockPanZoomChanged();

private slots:
    void checkRights();
    void activeSheetSpaceDestroyedHandler(QObject *o);
    void redrawFlowImpl();

private:
    void trackPage(QObject *page);

    zel::ObjectFactoryRegistry *const m_factoryRegistry;
    HistoryTracker m_historyTracker;
    QPointer<QObject> m_activeRole;
    SheetSpace *m_activeSheetSpace = nullptr;
    QMetaObject::Connection m_activeDestroyed;
    FlowSheetMode m_currentMode = Normal;
    bool m_directControl = true;
    bool m_previewMode = false;
    bool m_lockPanZoom = false;
    bool m_redrawPending = false;
    int m_reading = 0;
    // Last, so that it goes first: pages unregister their names while the category exists.
    zel::ObjectListModel m_allSheetSpaces;
};

// The object itself or the nearest of its QObject ancestors that is a FlowSheet, else null.
APP_FLOWSHEET_EXPORT FlowSheet *findParentFlowSheet(QObject *object);
