#include "../pixelsupport.h"
#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The rows stand in loaders: items of the scene, not object children of the editor.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        found += itemsNamed(child, name);
    }
    return found;
}

} // namespace

class tst_PropertyEditorScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editors_data();
    void editors();

private:
    QTemporaryDir m_home;
    std::unique_ptr<QQuickView> m_view;
};

void tst_PropertyEditorScreenshots::initTestCase()
{
    QVERIFY(m_home.isValid());
    ztest::useTemporaryHome(m_home.path());
    m_view = std::make_unique<QQuickView>();
    ztest::prepareEngineAsTheProgram(*m_view->engine());
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_EDITOR_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(QDebug::toString(m_view->errors())));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_PropertyEditorScreenshots::cleanupTestCase()
{
    m_view.reset();
}

void tst_PropertyEditorScreenshots::editors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("someLabel");
    QTest::addColumn<bool>("hasSectionBar");
    QTest::addColumn<int>("minLabels");
    // Owned objects, parameter references and object lists have no editors yet: their rows
    // stay empty, and the rows left are the editor's own.
    QTest::newRow("software PID") << "zel::SoftPIDController" << "softpid"
                                  << "Safe State: Output =" << true << 1;
    QTest::newRow("WAGO coupler") << "zel::WagoFieldbus" << "wago"
                                  << "Desired connection (ready) state" << false << 1;
    QTest::newRow("configuration") << "Config" << "config" << "Backup period (minutes)" << true
                                   << 5;
}

// Every label of one editor takes the group's margin, the widest label's width capped at 200;
// the value column starts right of it; the section bar is drawn in the highlight colour.
void tst_PropertyEditorScreenshots::editors()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, someLabel);
    QFETCH(bool, hasSectionBar);
    QFETCH(int, minLabels);

    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "show", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, kind)));
    auto *editor = qobject_cast<QQuickItem *>(result.value<QObject *>());
    QVERIFY(editor);

    QList<QQuickItem *> labels;
    QTRY_VERIFY([&] {
        labels.clear();
        for (QQuickItem *label : itemsNamed(editor, QStringLiteral("propertyEditLabel"))) {
            if (label->isVisible())
                labels.append(label);
        }
        return labels.size() >= minLabels;
    }());
    qreal widest = 0;
    for (QQuickItem *label : std::as_const(labels))
        widest = std::max(widest, label->implicitWidth());
    const qreal margin = std::min<qreal>(widest, 200);
    QTRY_VERIFY(std::all_of(labels.cbegin(), labels.cend(),
                            [margin](QQuickItem *label) { return qFuzzyCompare(label->width(), margin); }));
    bool named = false;
    const int column = ptest::sceneRect(labels.first()).left();
    for (QQuickItem *label : std::as_const(labels)) {
        named = named || label->property("text").toString() == someLabel;
        QCOMPARE(ptest::sceneRect(label).left(), column);
        // The row's next item (value, field, switch) starts past the label column.
        const QList<QQuickItem *> row = label->parentItem()->childItems();
        const qsizetype at = row.indexOf(label);
        for (qsizetype i = at + 1; i < row.size(); ++i) {
            if (row.at(i)->isVisible() && row.at(i)->width() > 0) {
                QVERIFY2(ptest::sceneRect(row.at(i)).left() >= column + qRound(margin),
                         qPrintable(label->property("text").toString()));
                break;
            }
        }
    }
    QVERIFY2(named, qPrintable(someLabel));

    const QList<QQuickItem *> bars = itemsNamed(editor, QStringLiteral("propertyEditorShowMore"));
    QCOMPARE(bars.size(), 1);
    QQuickItem *showMore = bars.first();
    QCOMPARE(showMore->isVisible(), hasSectionBar);

    QImage image;
    QTRY_VERIFY(!(image = m_view->grabWindow()).isNull());
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/propertyeditor-%1.png").arg(file)));
    if (!hasSectionBar)
        return;
    const QColor highlight =
            showMore->property("palette").value<QObject *>()->property("highlight").value<QColor>();
    const QRect bar = ptest::sceneRect(showMore);
    QCOMPARE(bar.height(), 20);
    // Left of the text, away from the rounded corners.
    const QPoint pixel(bar.left() + 1, bar.center().y());
    QVERIFY2(ptest::distance(image.pixel(pixel), highlight.rgb()) <= 6,
             qPrintable(QStringLiteral("%1 against %2")
                                .arg(QColor(image.pixel(pixel)).name(), highlight.name())));
}

QTEST_MAIN(tst_PropertyEditorScreenshots)
#include "tst_propertyeditorscreenshots.moc"
