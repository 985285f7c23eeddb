#include "app/flowsheet/flowsheet.h"

#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlEngine>

void qml_register_types_zel_serialize();

FlowSheet::FlowSheet(QObject *parent, zel::ObjectFactoryRegistry *factoryRegistry)
    : zel::DefaultNameCategory(parent)
    , m_factoryRegistry(factoryRegistry)
{
}

FlowSheet::~FlowSheet() = default;

FlowSheet *FlowSheet::create(QQmlEngine *engine, QJSEngine *)
{
    zel::QmlSingletonStack::importModule(engine, "zel.serialize", "ObjectFactoryRegistry",
                                         &qml_register_types_zel_serialize);
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    auto *factories
        = stack->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *flowSheet = new FlowSheet(nullptr, factories);
    stack->push(flowSheet);
    return flowSheet;
}

void FlowSheet::setCurrentMode(FlowSheetMode mode)
{
    if (m_currentMode == mode)
        return;
    m_currentMode = mode;
    emit currentModeChanged();
}
