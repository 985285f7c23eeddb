#include "../../app/draginjector.h"
#include "../tileviewfixture.h"

#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/parameter.h"
#include "zel/core/tables/basictable.h"
#include "zel/core/tables/tablecolumn.h"
#include "zel/serialize/timebase.h"

#include <QtQuickTest>

#include <utility>

// What the group cases need beyond the tile view fixture: enumerations from a real table.
class GroupSeams : public QObject
{
    Q_OBJECT

public:
    zel::Context *context = nullptr;

    // Gives `parameter` an enumeration of `texts` keyed 0, 1, ...
    Q_INVOKABLE void enumerate(zel::Parameter *parameter, const QStringList &texts)
    {
        auto *table = new zel::BasicTable(nullptr, context);
        m_made.append(table);
        table->setName(QStringLiteral("GroupTable%1").arg(++m_tables));
        table->basicModel()->insertColumns(0, 2);
        table->tableColumns().at(0)->setName(QStringLiteral("key"));
        table->tableColumns().at(1)->setName(QStringLiteral("text"));
        for (int i = 0; i < texts.size(); ++i)
            table->insert(QVariantList{ i, texts.at(i) });
        auto *component = qobject_cast<zel::EnumComponent *>(
                parameter->createComponent(zel::Parameter::CID_Enum));
        component->setKeyField(QStringLiteral("key"));
        component->setValueField(QStringLiteral("text"));
        component->setTable(table);
    }

    // The tables made here go; call once their parameters are gone.
    Q_INVOKABLE void clear()
    {
        qDeleteAll(std::exchange(m_made, {}));
    }

    // The time base a second further on: what follows is a new undo step.
    Q_INVOKABLE void tick()
    {
        s_seconds += 1.0;
        zel::TimeBase::setTestClock([] { return s_seconds; });
    }

private:
    static inline double s_seconds = 1.0e6;
    int m_tables = 0;
    QList<QObject *> m_made;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_tiles.applicationAvailable(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_tiles.qmlEngineAvailable(engine);
        m_seams.context = engine->rootContext()->contextProperty(QStringLiteral("fixture"))
                                  .value<TileViewFixture *>()->context;
        engine->rootContext()->setContextProperty(QStringLiteral("drag"), &m_drag);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    TileViewSetup m_tiles;
    ztest::DragInjector m_drag;
    GroupSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(paramgroup_view, Setup)

#include "tst_paramgroup_view.moc"
