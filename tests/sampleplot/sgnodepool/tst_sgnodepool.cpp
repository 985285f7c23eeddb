/*
 * Checks how SgPaintEngine turns drawing calls into scene graph nodes and reuses them from frame
 * to frame. A frame runs from begin() to end(); nodes of the previous frame are handed out again
 * by exact type, and those left over are deleted by the end. Most tests use an engine without an
 * item and compare node pointers and pool counters between frames. Text needs a live window, so
 * that test draws through FrameItem.
 */
#include "zel/sampleplot/sgpaintengine.h"
#include "zel/sampleplot/sgpolyline.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGClipNode>
#include <QtTest>

#include <functional>

using namespace zel;

namespace {

const LineStyle red { QColor(Qt::red), 2.0f, 0.0f, false, true };
const PlotPoint twoPoints[] = { { 0, 0 }, { 10, 10 } };

// Lists the direct children only, in sibling order, which is also the order they are painted in.
QList<QSGNode *> childNodes(QSGNode *node)
{
    QList<QSGNode *> list;
    for (QSGNode *child = node->firstChild(); child; child = child->nextSibling())
        list.append(child);
    return list;
}

// Runs a frame function inside updatePaintNode, where text nodes can be made.
class FrameItem : public QQuickItem
{
public:
    // Without this flag Qt Quick never calls updatePaintNode().
    FrameItem() { setFlag(ItemHasContents, true); }

    // Called during scene graph synchronisation, while the GUI thread is blocked. That is why the
    // function may write to local variables of the test.
    std::function<void(SgPaintEngine *)> frame;
    int frames = 0;

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override
    {
        // The node returned here comes back as oldNode for the next frame and belongs to the scene
        // graph. The cast holds because this item returns no other type.
        auto *engine = oldNode ? static_cast<SgPaintEngine *>(oldNode) : new SgPaintEngine(this);
        if (frame)
            frame(engine);
        ++frames;
        return engine;
    }
};

} // namespace

class tst_SgNodePool : public QObject
{
    Q_OBJECT

private slots:
    void repeatedFrameReusesEveryNode()
    {
        SgPaintEngine engine(nullptr);
        QList<QSGNode *> first;
        const auto frame = [&] {
            engine.begin();
            engine.fillRect(Qt::white, QRectF(0, 0, 10, 10));
            engine.pushClip(QRectF(1, 2, 3, 4));
            engine.drawPolyline(red, PointSpan(twoPoints, 2));
            engine.drawLines(red, PointSpan(twoPoints, 2));
            engine.save();
            engine.drawPolyline(red, PointSpan(twoPoints, 2));
            engine.restore();
            // pushClip() opens a level just as save() does, so it needs a restore() of its own;
            // this one closes the clip.
            engine.restore();
            engine.end();
        };
        frame();
        // Six nodes: the rectangle, the clip, the polyline and the lines inside it, the node of
        // save(), and the polyline below that.
        QCOMPARE(engine.pool().allocCount(), 6);
        QCOMPARE(engine.pool().reuseCount(), 0);
        const QList<QSGNode *> top = childNodes(&engine);
        QCOMPARE(top.size(), 2);
        auto *clip = dynamic_cast<QSGClipNode *>(top[1]);
        QVERIFY(clip);
        QCOMPARE(clip->clipRect(), QRectF(1, 2, 3, 4));
        QVERIFY(clip->isRectangular());
        const QList<QSGNode *> clipped = childNodes(clip);
        QCOMPARE(clipped.size(), 3);
        QCOMPARE(engine.currentNode(), &engine);

        frame();
        // The counters cover one frame only: the six allocations of the first frame are gone from
        // the count.
        QCOMPARE(engine.pool().allocCount(), 0);
        QCOMPARE(engine.pool().reuseCount(), 6);
        QCOMPARE(engine.pool().freeCount(), 0);
        // Call for call the same nodes, first in, first out.
        QCOMPARE(childNodes(&engine), top);
        QCOMPARE(childNodes(top[1]), clipped);

        const QStringList stats = engine.statistics().split('\n');
        QCOMPARE(stats.mid(0, 2), (QStringList { "Reuse: 6", "Alloc: 0" }));
        // Two counter lines, then one line for the engine and one for each of its six nodes. The
        // leading dots give the depth: none for the engine, three for the polyline inside save().
        QCOMPARE(stats.size(), 2 + 7);
        QVERIFY(stats[2].contains("SgPaintEngine") && !stats[2].startsWith('.'));
        QVERIFY(stats[3].startsWith(".") && stats[3].contains("SgFilledRectNode"));
        QVERIFY(stats[5].startsWith("..") && stats[5].contains("SgPolyline"));
        QVERIFY(stats[8].startsWith("...") && stats[8].contains("SgPolyline"));
    }

    void shorterFrameDeletesTheRest()
    {
        SgPaintEngine engine(nullptr);
        engine.begin();
        for (int i = 0; i < 3; ++i)
            engine.drawPolyline(red, PointSpan(twoPoints, 2));
        engine.end();
        const QList<QSGNode *> before = childNodes(&engine);

        engine.begin();
        engine.drawPolyline(red, PointSpan(twoPoints, 2));
        // Fewer than two points draw nothing and take no node.
        engine.drawPolyline(red, PointSpan(twoPoints, 1));
        engine.drawLines(red, PointSpan());
        engine.end();
        // Only the first node survives. The other two pointers in the list now dangle and are not
        // dereferenced.
        QCOMPARE(childNodes(&engine), QList<QSGNode *> { before[0] });
        QCOMPARE(engine.pool().freeCount(), 0);
        QCOMPARE(engine.pool().reuseCount(), 1);
    }

    void nodesReusedByExactType()
    {
        SgPaintEngine engine(nullptr);
        engine.begin();
        engine.fillRect(Qt::red, QRectF(0, 0, 1, 1));
        engine.end();
        QSGNode *rect = engine.firstChild();

        engine.begin();
        // The order is swapped on purpose: there is no node for lines to reuse, so one is
        // allocated, and the waiting rectangle must not be taken for it.
        engine.drawLines(red, PointSpan(twoPoints, 2));
        engine.fillRect(Qt::blue, QRectF(0, 0, 2, 2));
        engine.end();
        QCOMPARE(engine.pool().allocCount(), 1);
        // The reused rectangle now comes after the new lines node, since children follow the order
        // of the calls.
        QCOMPARE(engine.lastChild(), rect);
        auto *filled = static_cast<SgFilledRectNode *>(rect);
        QCOMPARE(filled->color(), QColor(Qt::blue));
        const auto *v = filled->geometry()->vertexDataAsPoint2D();
        QCOMPARE(filled->geometry()->vertexCount(), 4);
        // The rectangle grew from 1 to 2, so these coordinates show that a reused node gets new
        // geometry as well as a new colour.
        QCOMPARE(v[1].y, 2.0f);
        QCOMPARE(v[2].x, 2.0f);
        QCOMPARE(filled->geometry()->drawingMode(), QSGGeometry::DrawTriangleStrip);
    }

    void textNodes()
    {
        QQuickWindow window;
        window.resize(300, 200);
        FrameItem item;
        item.setParentItem(window.contentItem());
        item.setSize(QSizeF(300, 200));

        QList<SgTextNode *> nodes;
        QList<int> layouts;
        QString dump;
        int count = 2;
        item.frame = [&](SgPaintEngine *engine) {
            engine->begin();
            engine->setTextColor(Qt::black);
            engine->setTextBackground(Qt::white);
            engine->drawText(100, 50, "one\nlonger line", Qt::AlignHCenter | Qt::AlignVCenter);
            if (count > 1)
                engine->drawText(10, 10, "two", Qt::AlignLeft | Qt::AlignTop);
            engine->end();
            // Emptied on every frame, so the lists describe the latest frame only.
            nodes.clear();
            layouts.clear();
            for (QSGNode *child : childNodes(engine)) {
                nodes.append(static_cast<SgTextNode *>(child));
                layouts.append(nodes.last()->layoutCount());
            }
            dump = engine->statistics();
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(item.frames >= 1);
        QCOMPARE(nodes.size(), 2);
        const QList<SgTextNode *> first = nodes;

        // The same text again: the same nodes, not laid out again.
        const int frames = item.frames;
        item.update();
        // update() merely requests a frame, so the check has to keep the event loop running until
        // it has been drawn.
        QTRY_COMPARE(item.frames, frames + 1);
        QCOMPARE(nodes, first);
        QCOMPARE(layouts, (QList<int> { 1, 1 }));
        // A text node is one line of the dump: its two children do not appear.
        QCOMPARE(dump.split('\n').size(), 2 + 1 + 2);
        QCOMPARE(dump.count("SgTextNode"), 2);

        // Centred both ways: the box spans the widest line plus 2 on each side and is centred
        // on the anchor vertically.
        const QRectF box = first[0]->backgroundRect();
        const QFontMetricsF metrics { QFont() };
        const qreal widest = metrics.horizontalAdvance("longer line");
        // The box is relative to the anchor: if the widest line measured 70, left would be -37 and
        // the width 74. The tolerances allow for small differences in text measurement.
        QVERIFY2(qAbs(box.left() - (-widest / 2 - 2)) < 1.5, qPrintable(QString::number(box.left())));
        QVERIFY(qAbs(box.width() - (widest + 4)) < 3);
        QVERIFY(qAbs(box.top() + box.height() / 2) < 0.01);
        // The anchor position sits in the matrix alone, as a plain translation by 100 and 50.
        QCOMPARE(first[0]->matrix(), QMatrix4x4(1, 0, 0, 100, 0, 1, 0, 50, 0, 0, 1, 0, 0, 0, 0, 1));

        // One text fewer: the second node goes.
        count = 1;
        item.update();
        QTRY_COMPARE(item.frames, frames + 2);
        QCOMPARE(nodes, QList<SgTextNode *> { first[0] });
    }
};

QTEST_MAIN(tst_SgNodePool)
#include "tst_sgnodepool.moc"
