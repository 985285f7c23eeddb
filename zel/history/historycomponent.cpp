#include "zel/history/historycomponent.h"

#include "zel/core/param/parameter.h"

namespace zel {

namespace {

struct HistoryFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new HistoryComponent(parameter);
    }
};

HistoryFactory s_historyFactory;
const bool s_historyRegistered =
        Parameter::registerComponentFactory(Parameter::CID_History, &s_historyFactory);

} // namespace

HistoryComponent::HistoryComponent(QObject *parent)
    : QObject(parent)
{
}

HistoryComponent::~HistoryComponent() = default;

Parameter *HistoryComponent::parameter() const
{
    return qobject_cast<Parameter *>(parent());
}

} // namespace zel
