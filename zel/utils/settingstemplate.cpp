#include "zel/utils/settingstemplate.h"

namespace zel {

SettingsTemplate::SettingsTemplate(QObject *parent)
    : QObject(parent)
{
}

void SettingsTemplate::classBegin()
{
}

void SettingsTemplate::componentComplete()
{
    emit loadSettings();
}

} // namespace zel
