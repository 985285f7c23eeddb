#pragma once

// One QML scene in a shown QQuickWindow on the software adaptation, for the benchmarks of
// editors made through the build tree's QML modules. The scene's root item offers the methods
// the benchmark calls by name.

#include "itemtree.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <memory>

struct QuickBenchScene
{
    explicit QuickBenchScene(const char *qml)
    {
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software)
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine.addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        window.resize(800, 600);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        scene.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!scene)
            qFatal("%s", qPrintable(component.errorString()));
        scene->setParentItem(window.contentItem());
        // The viewport observers see a viewport only in a shown window.
        window.show();
        settle();
    }

    ~QuickBenchScene()
    {
        QMetaObject::invokeMethod(scene.get(), "clear");
        settle();
        scene.reset();
    }

    void call(const char *method, const QVariant &argument = {})
    {
        if (argument.isValid())
            QMetaObject::invokeMethod(scene.get(), method, Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(scene.get(), method);
    }

    // The viewport observers recompute at the next pass of the event loop; the editors they
    // ask for are made inside that pass.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Loaders holding a statement editor.
    int editorsAlive() const { return loadedIn(scene.get(), QLatin1String("contentsLoader")); }

    QTemporaryDir home;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> scene;
};
