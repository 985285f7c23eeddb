#pragma once

#include "zel_utils_export.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace zel {

// Base of settings objects (ZelSettings): loadSettings is emitted once the object's declared
// properties are set and before any Component.onCompleted handler, so a handler that loads the
// stored values fills the object before the rest of the scene sees it. Owned by its QML parent;
// GUI thread.
class ZEL_UTILS_EXPORT SettingsTemplate : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    explicit SettingsTemplate(QObject *parent = nullptr);

    void classBegin() override;
    void componentComplete() override;

signals:
    void loadSettings();
};

} // namespace zel
