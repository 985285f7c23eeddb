#pragma once

#include "app_hotkey_export.h"

#include <QLoggingCategory>

// Q_DECLARE_LOGGING_CATEGORY's declaration, exported: Qt 6.4 has no macro for that.
APP_HOTKEY_EXPORT const QLoggingCategory &lcHotkey();
