#pragma once

// What the label-box tests share: the engine prepared as the main program prepares it (its
// FlowSheet singleton holds the pages the cases draw on), the editor fixture's real parameters
// in the real Context (context property `fixture`), and `seams`: a dummy device made in C++
// that counts the reads its poller makes of each parameter.

#include "../app/shellenginesupport.h"
#include "../qml/editorfixture.h"

#include "tests/support/countingdevice.h"
#include "zel/drivers/soft/dummydevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QMouseEvent>
#include <QTemporaryDir>

class LabelSeams : public QObject
{
    Q_OBJECT

public:
    explicit LabelSeams(zel::Context *context)
        : m_context(context)
    {
    }
    ~LabelSeams() override { clear(); }

    // A dummy device whose poller's reads are counted; deleted by clear().
    Q_INVOKABLE CountingDevice *countingDevice()
    {
        auto *device = new CountingDevice(nullptr, m_context);
        m_devices.append(device);
        return device;
    }

    // Two taps at the centre of `item`, 30 ms apart, as an operator's double tap. The test
    // library's own clicks are stamped a double-click interval apart, so that a pointer handler
    // never counts them as one gesture.
    Q_INVOKABLE void doubleTap(QQuickItem *item)
    {
        if (item)
            doubleTapAt(item, item->width() / 2, item->height() / 2);
    }

    // The same at (x, y) of `item`.
    Q_INVOKABLE void doubleTapAt(QQuickItem *item, qreal x, qreal y)
    {
        QQuickWindow *window = item ? item->window() : nullptr;
        if (!window)
            return;
        const QPointF at = item->mapToScene(QPointF(x, y));
        const QPointF global = window->mapToGlobal(at);
        s_timestamp += 10'000;
        for (int i = 0; i < 4; ++i) {
            const bool press = i % 2 == 0;
            QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at,
                              at, global, Qt::LeftButton,
                              press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            event.setTimestamp(s_timestamp + quint64(i) * 15);
            QCoreApplication::sendEvent(window, &event);
        }
    }

    Q_INVOKABLE void clear()
    {
        for (const QPointer<CountingDevice> &device : std::as_const(m_devices))
            delete device.data();
        m_devices.clear();
    }

private:
    zel::Context *m_context = nullptr;
    QList<QPointer<CountingDevice>> m_devices;
    static inline quint64 s_timestamp = 1'000'000'000;
};

class LabelSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        ztest::useTemporaryHome(m_home.path());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        const StartupSingletons singletons = ztest::prepareEngineAsTheProgram(*engine);
        // Owned by the engine's singleton stack, above the program's singletons.
        auto *fixture = new EditorFixture(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), fixture);
        // On the stack too, so that its devices go before the Context they live in.
        auto *seams = new LabelSeams(singletons.context);
        zel::QmlSingletonStack::get(engine)->push(seams);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), seams);
#ifdef ZEL_SCREENSHOT_DIR
        QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("screenshotDir"),
                                                  QStringLiteral(ZEL_SCREENSHOT_DIR));
#endif
    }

private:
    QTemporaryDir m_home;
};
