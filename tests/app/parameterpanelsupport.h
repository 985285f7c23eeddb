#pragma once

// The collaborators of the Parameters tab tests: the engine as the program prepares it (HOME in
// a temporary folder), real parameters of its Context made and destroyed on request, project
// archives written entry by entry (context property `seams`), and the drag injector
// (`dragInjector`).

#include "draginjector.h"
#include "shellenginesupport.h"
#include "temporaryhome.h"

#include "app/core/project/zipstorage.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

class PanelSeams : public QObject
{
    Q_OBJECT

public:
    PanelSeams(const QString &folder, zel::Context *context)
        : m_folder(folder)
        , m_context(context)
    {
    }

    Q_INVOKABLE QString path(const QString &name) const { return m_folder + u'/' + name; }

    // A registered parameter named `name` in section `section`, owned by the seams.
    Q_INVOKABLE zel::Parameter *parameter(const QString &name, const QString &section = {})
    {
        auto *parameter = new zel::Parameter(this, m_context);
        parameter->setSection(section);
        parameter->setName(name);
        return parameter;
    }

    Q_INVOKABLE void destroyParameter(zel::Parameter *parameter) { delete parameter; }

    // The parameter's GUI data marks it (in)visible.
    Q_INVOKABLE void setShown(zel::Parameter *parameter, bool shown)
    {
        qobject_cast<zel::ParamGuiData *>(parameter->createComponent(zel::Parameter::CID_Gui))
                ->setVisible(shown);
    }

    // Every parameter the seams made goes.
    Q_INVOKABLE void destroyAll() { qDeleteAll(findChildren<zel::Parameter *>()); }

    // An archive holding `entries` (entry name to text) as they stand.
    Q_INVOKABLE bool writeProject(const QString &path, const QVariantMap &entries) const
    {
        Zip zip;
        if (!zip.open(path, Zip::WRITE))
            return false;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            zip.write(it.key(), it.value().toString().toUtf8());
        return zip.close();
    }

private:
    QString m_folder;
    zel::Context *m_context;
};

class PanelSetup : public QObject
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
        ztest::prepareEngineAsTheProgram(*engine);
        auto *context = zel::QmlSingletonStack::get(engine)->instance<zel::Context>("zel.core",
                                                                                    "Context");
        auto *seams = new PanelSeams(m_home.path(), context);
        seams->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), seams);
        engine->rootContext()->setContextProperty(QStringLiteral("dragInjector"),
                                                  new ztest::DragInjector(engine));
    }

private:
    QTemporaryDir m_home;
};
