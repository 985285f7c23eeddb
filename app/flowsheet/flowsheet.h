#pragma once

#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

// The flowsheet: the name category of the flowsheet pages and the mode the operator works the
// pages in (looking, editing, or controlling the plant by hand). So far it keeps the mode only;
// the pages arrive with the flowsheet editor. QML singleton of app.flowsheet, owned by the
// engine's singleton stack; GUI thread only.
class FlowSheet : public zel::DefaultNameCategory
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(FlowSheetMode currentMode READ currentMode WRITE setCurrentMode NOTIFY
                       currentModeChanged)

public:
    enum FlowSheetMode { Normal, Edit, Control };
    Q_ENUM(FlowSheetMode)

    Q_INVOKABLE FlowSheet(QObject *parent, zel::ObjectFactoryRegistry *factoryRegistry);
    ~FlowSheet() override;

    static FlowSheet *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    zel::ObjectFactoryRegistry *factoryRegistry() const { return m_factoryRegistry; }

    FlowSheetMode currentMode() const { return m_currentMode; }
    void setCurrentMode(FlowSheetMode mode);

signals:
    void currentModeChanged();

private:
    zel::ObjectFactoryRegistry *const m_factoryRegistry;
    FlowSheetMode m_currentMode = Normal;
};
