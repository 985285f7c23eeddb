#include "zel/core/param/context.h"
#include "zel/core/script/bindingengine.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/units/units.h"

#include <QMetaMethod>
#include <QRegularExpression>
#include <QTest>

namespace {

// Counts what reaches the slot; a real binding would re-evaluate.
class CountingBinding : public zel::BindingEngine
{
    Q_OBJECT

public:
    using zel::BindingEngine::BindingEngine;
    void bindingChanged() override { }
    void dependencyValueChanged() override { ++changes; }
    int changes = 0;
};

class Watched : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)

public:
    int level() const { return m_level; }
    void setLevel(int level)
    {
        if (m_level == level)
            return;
        m_level = level;
        emit levelChanged();
    }

signals:
    void levelChanged();

private:
    int m_level = 0;
};

} // namespace

// The binding engine's change slot, looked up once for the whole process, through which the
// notify signals of what an expression reads reach the binding.
class tst_BindingSlot : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void lookedUpOnce();
    void reachesTheSubclassOverride();
};

void tst_BindingSlot::lookedUpOnce()
{
    const QMetaMethod &slot = zel::BindingEngine::dependencySlot();
    QVERIFY(slot.isValid());
    QCOMPARE(slot.methodSignature(), QByteArray("dependencyValueChanged()"));
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.access(), QMetaMethod::Public);
    QCOMPARE(slot.enclosingMetaObject(), &zel::BindingEngine::staticMetaObject);
    // The same stored method every time, not a new lookup.
    QCOMPARE(&zel::BindingEngine::dependencySlot(), &slot);
    // A subclass that overrides the slot still has the base class's method index.
    QCOMPARE(CountingBinding::staticMetaObject.indexOfSlot("dependencyValueChanged()"),
             slot.methodIndex());
}

void tst_BindingSlot::reachesTheSubclassOverride()
{
    zel::Units units(nullptr);
    zel::Context context(nullptr, nullptr, nullptr, &units, nullptr, nullptr);
    zel::ScriptEngine engine(&context, nullptr, nullptr);
    CountingBinding binding(nullptr, &engine);
    Watched watched;
    const QMetaMethod notify = watched.metaObject()
                                       ->property(watched.metaObject()->indexOfProperty("level"))
                                       .notifySignal();

    binding.trackSignal(&watched, notify);
    binding.trackSignal(&watched, notify); // a dependency is connected once
    QCOMPARE(binding.connectedDependencyCount(), 1);
    watched.setLevel(3);
    QCOMPARE(binding.changes, 1);
    watched.setLevel(4);
    QCOMPARE(binding.changes, 2);
}

QTEST_GUILESS_MAIN(tst_BindingSlot)
#include "tst_bindingslot.moc"
