/*
 * Checks which lines a LinearGrid draws for a given size, spacing, divisor and content offset, and
 * in which styles. lines(), divisorZero() and styleValidity() paint into a RecordingEngine and
 * read back its recorded lists: list 0 holds the minor lines and list 1 the major ones, each as a
 * flat run of point pairs that positions() reduces to plain coordinates. notify() goes through the
 * meta-object instead, so that one body serves each listed property. onScreen() grabs a real
 * window and checks single pixels.
 */
#include "../recordingengine.h"

#include "zel/sampleplot/lineargrid.h"

#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace zel;

namespace {

using Positions = QList<float>;

// The positions of the vertical (x) or horizontal (y) lines of one recorded list, in order.
Positions positions(const RecordingEngine::Lines &lines, bool vertical)
{
    Positions result;
    // Two points make one line. Writing k + 1 < size() also copes with an empty list, where size()
    // - 1 would wrap round to a huge unsigned number.
    for (size_t k = 0; k + 1 < lines.points.size(); k += 2) {
        const PlotPoint a = lines.points[k];
        const PlotPoint b = lines.points[k + 1];
        // In an item of height 0 a vertical line shrinks to one point, so its y values are equal
        // too. The a.x != b.x test below keeps such a line out of the horizontal result.
        if (vertical && a.x == b.x)
            result.append(a.x);
        else if (!vertical && a.y == b.y && a.x != b.x)
            result.append(a.y);
    }
    return result;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class tst_LinearGrid : public QObject
{
    Q_OBJECT

private slots:
    // The expected values follow from one rule: the line with index k lies at k * spacing -
    // content offset, and it is major when k is a multiple of the divisor. With spacing 10 and
    // divisor 4, indexes 4 and 8 are major and lie at 40 and 80.
    void lines_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<double>("contentX");
        QTest::addColumn<double>("contentY");
        QTest::addColumn<Positions>("minorX");
        QTest::addColumn<Positions>("majorX");
        QTest::addColumn<Positions>("minorY");
        QTest::addColumn<Positions>("majorY");

        const QSizeF small(100, 50);
        // A line exactly on the far edge is still drawn: x 100 and y 50.
        QTest::newRow("defaults") << small << 10.0 << 4 << 0.0 << 0.0
                                  << Positions { 10, 20, 30, 50, 60, 70, 90, 100 }
                                  << Positions { 0, 40, 80 } << Positions { 10, 20, 30, 50 }
                                  << Positions { 0, 40 };
        // The first index is floor(15 / 10) = 1, which lies at -5, just outside the item. Index 4
        // lies at 40 - 15 = 25 and is major. Height 0 still leaves the horizontal line at y 0.
        QTest::newRow("scrolled right") << QSizeF(40, 0) << 10.0 << 4 << 15.0 << 0.0
                                        << Positions { -5, 5, 15, 35 } << Positions { 25 }
                                        << Positions {} << Positions { 0 };
        // Here the first index is floor(-1.5) = -2, at -20 + 15 = -5. Rounding towards zero would
        // start at index -1 and lose that line.
        QTest::newRow("scrolled left") << QSizeF(40, 0) << 10.0 << 4 << -15.0 << 0.0
                                       << Positions { -5, 5, 25, 35 } << Positions { 15 }
                                       << Positions {} << Positions { 0 };
        // Index -4 lies at -40 + 35 = -5 and must count as a multiple of 4 although it is
        // negative.
        QTest::newRow("negative major") << QSizeF(20, 0) << 10.0 << 4 << -35.0 << 0.0
                                        << Positions { 5, 15 } << Positions { -5 }
                                        << Positions {} << Positions { 0 };
        // The next line would lie at 110, beyond 105, so 100 stays the last one.
        QTest::newRow("no line at the edge") << QSizeF(105, 0) << 10.0 << 4 << 0.0 << 0.0
                                             << Positions { 10, 20, 30, 50, 60, 70, 90, 100 }
                                             << Positions { 0, 40, 80 } << Positions {}
                                             << Positions { 0 };
        // A spacing of 0 or less draws nothing at all, not even the line at 0, but both lists are
        // still recorded.
        QTest::newRow("spacing 0") << small << 0.0 << 4 << 0.0 << 0.0 << Positions {}
                                   << Positions {} << Positions {} << Positions {};
        QTest::newRow("negative spacing") << small << -10.0 << 4 << 0.0 << 0.0 << Positions {}
                                          << Positions {} << Positions {} << Positions {};
        // Every index is a multiple of 1, so no minor line is left.
        QTest::newRow("divisor 1") << QSizeF(20, 10) << 10.0 << 1 << 0.0 << 0.0 << Positions {}
                                   << Positions { 0, 10, 20 } << Positions {}
                                   << Positions { 0, 10 };
        // The sign of the divisor makes no difference: the result equals that of "scrolled left".
        QTest::newRow("divisor -4") << QSizeF(40, 0) << 10.0 << -4 << -15.0 << 0.0
                                    << Positions { -5, 5, 25, 35 } << Positions { 15 }
                                    << Positions {} << Positions { 0 };
        // Grid indexes beyond 32 bits: 10^11 + 1 at x 0, 10^11 + 4 (major) at x 30.
        QTest::newRow("far content") << QSizeF(40, 10) << 10.0 << 4 << 1e12 + 10 << -1e12
                                     << Positions { 0, 10, 20, 40 } << Positions { 30 }
                                     << Positions { 10 } << Positions { 0 };
        // Offsets whose grid index no 64-bit integer holds draw no lines in that direction.
        QTest::newRow("beyond 64 bits") << QSizeF(40, 10) << 10.0 << 4 << 1e300 << 0.0
                                        << Positions {} << Positions {}
                                        << Positions { 10 } << Positions { 0 };
    }

    void lines()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, spacing);
        QFETCH(int, divisor);
        QFETCH(double, contentX);
        QFETCH(double, contentY);
        LinearGrid grid;
        grid.setSize(size);
        grid.setSpacing(spacing);
        grid.setDivisor(divisor);
        grid.setContentX(contentX);
        grid.setContentY(contentY);
        RecordingEngine engine;
        grid.paint(&engine);

        // Minor lines first, so that major lines lie above them.
        QCOMPARE(engine.lines.size(), 2);
        const RecordingEngine::Lines &minor = engine.lines.at(0);
        const RecordingEngine::Lines &major = engine.lines.at(1);
        // The fields are colour, line width, dash offset, dashed and valid. The grid's colours are
        // never set here, so this also pins down the default ones.
        QCOMPARE(minor.style, (LineStyle { QColor(237, 237, 237), 1.0f, 0.0f, false, true }));
        QCOMPARE(major.style, (LineStyle { QColor(159, 204, 252), 1.0f, 0.0f, false, true }));
        // QTEST compares the value with the named column of the current data row.
        QTEST(positions(minor, true), "minorX");
        QTEST(positions(major, true), "majorX");
        QTEST(positions(minor, false), "minorY");
        QTEST(positions(major, false), "majorY");
        // Each line spans the whole item.
        for (const auto *lines : { &minor, &major }) {
            for (size_t k = 0; k < lines->points.size(); k += 2) {
                const PlotPoint a = lines->points[k];
                const PlotPoint b = lines->points[k + 1];
                // A line runs either from y 0 to the full height or from x 0 to the full width.
                // The sizes are cast to float because the recorded points hold floats.
                QVERIFY((a.y == 0.0f && b.y == float(size.height()))
                        || (a.x == 0.0f && b.x == float(size.width())));
            }
        }
    }

    void divisorZero()
    {
        LinearGrid grid;
        grid.setSize(QSizeF(20, 0));
        // The message has to be announced before the call that prints it. The test also fails if
        // the warning never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             "zel::LinearGrid::setDivisor A divisor of 0 draws every line as a "
                             "major line.");
        grid.setDivisor(0);
        // The 0 is stored as given and not replaced by another divisor.
        QCOMPARE(grid.divisor(), 0);
        RecordingEngine engine;
        grid.paint(&engine);
        // The minor list is present but empty, so the major lines keep their place at index 1.
        QCOMPARE(positions(engine.lines.at(0), true), Positions {});
        QCOMPARE(positions(engine.lines.at(1), true), (Positions { 0, 10, 20 }));
    }

    void styleValidity()
    {
        LinearGrid grid;
        grid.setSize(QSizeF(20, 20));
        // An invalid colour makes the style invalid; the list is still handed to the engine, so
        // the indexes 0 and 1 stay usable.
        grid.setMinorColor(QColor());
        RecordingEngine engine;
        grid.paint(&engine);
        QVERIFY(!engine.lines.at(0).style.valid);
        QVERIFY(engine.lines.at(1).style.valid);
        grid.setMajorColor(QColor());
        // Each paint appends two lists. Without the clear, index 1 would still be the major list
        // of the first paint, whose style is valid.
        engine.lines.clear();
        grid.paint(&engine);
        QVERIFY(!engine.lines.at(1).style.valid);
    }

    // The column "current" must equal the property's default, because notify() compares it with a
    // fresh grid before it writes anything.
    void notify_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QVariant>("other");
        QTest::newRow("spacing") << QByteArray("spacing") << QVariant(10.0) << QVariant(12.5);
        QTest::newRow("divisor") << QByteArray("divisor") << QVariant(4) << QVariant(5);
        QTest::newRow("majorColor") << QByteArray("majorColor")
                                    << QVariant(QColor(159, 204, 252)) << QVariant(QColor(Qt::red));
        QTest::newRow("minorColor") << QByteArray("minorColor")
                                    << QVariant(QColor(237, 237, 237)) << QVariant(QColor(Qt::red));
        QTest::newRow("contentX") << QByteArray("contentX") << QVariant(0.0) << QVariant(-3.0);
        QTest::newRow("contentY") << QByteArray("contentY") << QVariant(0.0) << QVariant(7.0);
    }

    // Writes that change nothing are silent; NaN never changes a number.
    void notify()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, current);
        QFETCH(QVariant, other);
        LinearGrid grid;
        const QMetaProperty meta =
                grid.metaObject()->property(grid.metaObject()->indexOfProperty(property));
        // The spy listens to the signal the property itself names as its notify signal, so a wrong
        // or absent NOTIFY entry shows up here.
        QSignalSpy spy(&grid, meta.notifySignal());
        QCOMPARE(grid.property(property), current);
        grid.setProperty(property, current);
        QCOMPARE(spy.count(), 0);
        // NaN differs from itself, so a setter that only asks whether the value changed would
        // accept it and emit. The int and colour properties have no NaN and skip this part.
        if (current.typeId() == QMetaType::Double) {
            grid.setProperty(property, qQNaN());
            QCOMPARE(spy.count(), 0);
            QCOMPARE(grid.property(property), current);
        }
        grid.setProperty(property, other);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(grid.property(property), other);
    }

    // Real one-pixel lines from the scene graph: lines on pixel centres, major above minor.
    void onScreen()
    {
        QQuickWindow window;
        window.setColor(Qt::white);
        window.resize(200, 100);
        auto *grid = new LinearGrid(window.contentItem());
        grid->setSize(QSizeF(200, 100));
        // An offset of -0.5 puts index k at 10 * k + 0.5, the centre of pixel 10 * k, so that a
        // line covers exactly one pixel column.
        grid->setContentX(-0.5);
        grid->setContentY(-0.5);
        grid->setMinorColor(QColor(0, 0, 255));
        grid->setMajorColor(QColor(255, 0, 0));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grabWindow();
        QCOMPARE(image.pixelColor(40, 25), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(10, 25), QColor(0, 0, 255));
        QCOMPARE(image.pixelColor(25, 40), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(25, 10), QColor(0, 0, 255));
        // A major vertical line crosses a minor horizontal one here; red shows that the major line
        // is drawn last.
        QCOMPARE(image.pixelColor(40, 10), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(15, 25), QColor(Qt::white));
        // The pixel beside the line stays white, so the line is neither wider than a pixel nor
        // blurred.
        QCOMPARE(image.pixelColor(41, 25), QColor(Qt::white));

        // Scrolling by one spacing moves the major line by one spacing.
        grid->setContentX(9.5);
        // With offset 9.5, index 4 lies at 40 - 9.5 = 30.5 and is red, while index 5 takes its old
        // place at 40.5 and is blue.
        const QImage scrolled = window.grabWindow();
        QCOMPARE(scrolled.pixelColor(30, 25), QColor(255, 0, 0));
        QCOMPARE(scrolled.pixelColor(40, 25), QColor(0, 0, 255));
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(tst_LinearGrid)
#include "tst_lineargrid.moc"
