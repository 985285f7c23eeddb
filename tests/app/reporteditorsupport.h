#pragma once

// The fixture of the report, search and table statement editors' QML tests: the statement
// tree's fixture (the engine as the program prepares it, tables, undo history, pixels) with
// `reports` beside it: report templates in the name registry, picture files for the project's
// images, and screenshots saved into the build folder.

#include "statementviewsupport.h"

#include "zel/history/reporttemplate.h"
#include "zel/serialize/nameregistry.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>

namespace ztest {

class ReportEditorSeams : public QObject
{
    Q_OBJECT

public:
    // A report template named `name` with the text `text`, in `registry` (the NameRegistry
    // singleton), owned by this fixture until removeTemplates().
    Q_INVOKABLE QObject *addTemplate(QObject *registry, const QString &name, const QString &text)
    {
        auto *reportTemplate = new zel::ReportTemplate(this,
                                                       qobject_cast<zel::NameRegistry *>(registry));
        reportTemplate->setObjectName(name);
        reportTemplate->setTemplateExpr(text);
        m_templates.append(reportTemplate);
        return reportTemplate;
    }
    Q_INVOKABLE void removeTemplates()
    {
        qDeleteAll(m_templates);
        m_templates.clear();
    }

    // A `width` × `height` PNG file of one colour at `path`; false when it cannot be written.
    Q_INVOKABLE bool writePicture(const QString &path, int width, int height,
                                  const QColor &colour) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image.save(path, "PNG");
    }

    // Saves a grab of the window of `item` under `name` (".png" added) in the screenshot folder
    // of the build; the path, or empty when nothing was saved.
    Q_INVOKABLE QString saveScreenshot(QQuickItem *item, const QString &name) const
    {
        if (!item || !item->window())
            return QString();
        const QString folder = QStringLiteral(ZEL_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        const QImage image = item->window()->grabWindow();
        return !image.isNull() && image.save(path, "PNG") ? path : QString();
    }

    // Pixels of the item's rectangle in a grab of its window that stand clearly apart from the
    // colour at its top-left corner: how much the item draws of itself.
    Q_INVOKABLE int inkPixels(QQuickItem *item) const
    {
        if (!item || !item->window())
            return -1;
        const QImage image = item->window()->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const QRect scene = ptest::sceneRect(item);
        const QRect area(scene.topLeft() * ratio, scene.size() * ratio);
        if (!image.rect().contains(area.topLeft()))
            return -1;
        return ptest::inkPixels(image, area, image.pixel(area.topLeft()));
    }

private:
    QList<zel::ReportTemplate *> m_templates;
};

// The Quick Test set-up: the statement tree's one, and `reports` in the root context.
class ReportEditorSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_trees.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_trees.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("reports"), &m_reports);
    }
    void cleanupTestCase()
    {
        m_reports.removeTemplates();
        m_trees.cleanupTestCase();
    }

private:
    StatementTreeSetup m_trees;
    ReportEditorSeams m_reports;
};

} // namespace ztest
