#pragma once

// The collaborators of the parameter-row tests: the editor fixture, plus a local HTTP listener
// (context property `http`) that tells whether a view fetched anything. Texts from projects may
// hold image markup; a view that renders it fetches from this listener.

#include "editorfixture.h"

#include "httpresponder/httpresponder.h"

#include <QQmlContext>
#include <QQmlEngine>

class HttpWatch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT)

public:
    int port() const { return m_responder.port(); }
    // The requests received so far for `path`.
    Q_INVOKABLE int requests(const QString &path) const
    {
        int count = 0;
        for (const HttpResponder::Request &request : m_responder.requests)
            count += request.path == path.toUtf8() ? 1 : 0;
        return count;
    }

private:
    HttpResponder m_responder;
};

class RowSetup : public EditorSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        EditorSetup::qmlEngineAvailable(engine);
        auto *watch = new HttpWatch;
        watch->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("http"), watch);
    }
};
