#pragma once

#include "app_core_export.h"

#include <QMetaType>

class RoleProxy;
class UserProxy;

// The result of one login between its asynchronous steps: the user the provider's loginUser
// gave (null: credentials refused) and the role its fetchRole gave for that user (null: no such
// role). Both parentless; whoever ends the login deletes both. A login succeeds only with both.
struct APP_CORE_EXPORT LoginData
{
    UserProxy *user = nullptr;
    RoleProxy *role = nullptr;
};

Q_DECLARE_METATYPE(LoginData)
