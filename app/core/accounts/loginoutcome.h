#pragma once

#include "app_core_export.h"

#include <QMetaType>
#include <QString>

// The result of a changing login-provider operation: success, or failure with the provider's
// error text ("User already exists").
struct APP_CORE_EXPORT LoginOutcome
{
    bool ok = false;
    QString error;

    static LoginOutcome success() { return { true, QString() }; }
    static LoginOutcome failure(const QString &error) { return { false, error }; }
};

Q_DECLARE_METATYPE(LoginOutcome)
