#pragma once

// The dashboards over the main program's own start-up: an engine prepared as the program
// prepares it (real context, name registry, JSON context, process and history managers, and the
// object factories, the one for Dashboard included), a temporary home, and helpers that make
// dashboards and tiles the way the program does.

#include "../app/shellenginesupport.h"
#include "../app/temporaryhome.h"

#include "app/dashboard/dashboard.h"
#include "app/dashboard/tile.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/core/param/context.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <memory>

namespace dashtest {

class Program
{
public:
    void start()
    {
        ztest::useTemporaryHome(m_home.path());
        setUpProcess();
        engine = std::make_unique<QQmlEngine>();
        s = ztest::prepareEngineAsTheProgram(*engine);
    }
    void stop() { engine.reset(); }

    std::unique_ptr<Dashboard> dashboard() const
    {
        return std::make_unique<Dashboard>(nullptr, s.nameRegistry, s.objectFactoryRegistry,
                                           s.processManager, s.historyManager);
    }

    std::unique_ptr<QQmlEngine> engine;
    StartupSingletons s;

private:
    QTemporaryDir m_home;
};

// A tile object of `type` with the given keys.
inline QJsonObject tileJson(const QString &type, QJsonObject keys = {})
{
    keys.insert(QStringLiteral("@type"), type);
    return keys;
}

inline QJsonObject bar(int x, int y, int width = 100, int height = 100)
{
    return tileJson(QStringLiteral("TileBar"), { { "x", x }, { "y", y }, { "width", width },
                                                 { "height", height } });
}

inline QJsonObject readDocument(const QString &path, QString *error = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (error && parseError.error != QJsonParseError::NoError)
        *error = parseError.errorString();
    return document.object();
}

inline QString dataPath(const QString &name)
{
    return QStringLiteral(ZEL_TEST_DATA_DIR "/") + name;
}

// (x, y) of every tile, in list order.
inline QList<QPoint> positions(const Dashboard &dashboard)
{
    QList<QPoint> points;
    for (const Tile *tile : dashboard.tileList())
        points.append(QPoint(tile->x(), tile->y()));
    return points;
}

} // namespace dashtest
