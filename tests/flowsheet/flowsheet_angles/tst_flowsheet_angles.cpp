// Quarter-turn arithmetic of the flowsheet as QML and the routing use it: wrapping modulo 4,
// Unknown kept by the arithmetic but not by normalize, and total vector look-ups.

#include "app/flowsheet/angles.h"

#include <QTest>

#include <limits>

using A = Angles::Angle;

// Runs the quarter-turn helpers against tables of expected results. Each _data slot fills rows for
// the slot of the same name, which Qt Test then calls once per row. Angles travel through the
// tables as plain ints and are cast to the enum just before the call, so a row can also hold
// values such as 7 or -7 that lie outside the four turns. The expected numbers rest on Right 0,
// Down 1, Left 2 and Up 3. The last test takes another path and reaches the same operations by
// name through the meta-object.
class tst_FlowsheetAngles : public QObject
{
    Q_OBJECT

private slots:
    void arithmetic_data();
    void arithmetic();
    void normalize_data();
    void normalize();
    void vectors_data();
    void vectors();
    void rotate_data();
    void rotate();
    void invokableFromMetaObject();
};

void tst_FlowsheetAngles::arithmetic_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("expected");

    // 3 + 1 = 4, which wraps to 0, the value of Right.
    QTest::newRow("add up+down wraps")
        << "add" << int(Angles::Up) << int(Angles::Down) << int(Angles::Right);
    QTest::newRow("add left+left")
        << "add" << int(Angles::Left) << int(Angles::Left) << int(Angles::Right);
    // Unknown has to win on either side, hence two rows: a check of the first operand alone would
    // pass this one and fail the next.
    QTest::newRow("add unknown first")
        << "add" << int(Angles::Unknown) << int(Angles::Right) << int(Angles::Unknown);
    QTest::newRow("add unknown second")
        << "add" << int(Angles::Right) << int(Angles::Unknown) << int(Angles::Unknown);
    // 7 + 6 = 13 and 13 modulo 4 is 1, so operands beyond 3 are reduced, not turned into Unknown.
    QTest::newRow("add out of range wraps") << "add" << 7 << 6 << 1;
    // The true sum is 2^31, a multiple of 4, hence 0. It does not fit an int, and signed overflow
    // is undefined in C++, so this row pins the result at that edge.
    QTest::newRow("add int max") << "add" << std::numeric_limits<int>::max() << 1 << 0;
    QTest::newRow("sub right-down wraps")
        << "sub" << int(Angles::Right) << int(Angles::Down) << int(Angles::Up);
    QTest::newRow("sub unknown") << "sub" << int(Angles::Unknown) << int(Angles::Up)
                                 << int(Angles::Unknown);
    // -2^31 is a multiple of 4, so what remains is -1, which wraps to 3 although the difference
    // itself lies below the int range.
    QTest::newRow("sub int min") << "sub" << std::numeric_limits<int>::min() << 1 << 3;
    QTest::newRow("neg down") << "neg" << int(Angles::Down) << 0 << int(Angles::Up);
    QTest::newRow("neg left") << "neg" << int(Angles::Left) << 0 << int(Angles::Left);
    QTest::newRow("neg right") << "neg" << int(Angles::Right) << 0 << int(Angles::Right);
    QTest::newRow("neg unknown") << "neg" << int(Angles::Unknown) << 0 << int(Angles::Unknown);
    QTest::newRow("neg int min") << "neg" << std::numeric_limits<int>::min() << 0 << 0;
}

void tst_FlowsheetAngles::arithmetic()
{
    QFETCH(QString, op);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, expected);
    A result = Angles::Unknown;
    // neg is the fallback and ignores b, which its rows fill with 0; a misspelt op in a row would
    // silently run as neg.
    if (op == "add")
        result = Angles::add(A(a), A(b));
    else if (op == "sub")
        result = Angles::sub(A(a), A(b));
    else
        result = Angles::neg(A(a));
    QCOMPARE(int(result), expected);
}

void tst_FlowsheetAngles::normalize_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("expected");
    QTest::newRow("5") << 5 << int(Angles::Down);
    // In two's complement -2 ends in the bits 10, so masking gives 2, Left, where the % operator
    // would give -2.
    QTest::newRow("-2") << -2 << int(Angles::Left);
    // AND 3 on the bits: Unknown does not survive.
    QTest::newRow("unknown") << int(Angles::Unknown) << int(Angles::Up);
    QTest::newRow("3") << 3 << 3;
}

void tst_FlowsheetAngles::normalize()
{
    QFETCH(int, a);
    QFETCH(int, expected);
    QCOMPARE(int(Angles::normalize(A(a))), expected);
}

void tst_FlowsheetAngles::vectors_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("right") << int(Angles::Right) << QPoint(1, 0);
    QTest::newRow("down") << int(Angles::Down) << QPoint(0, 1);
    QTest::newRow("left") << int(Angles::Left) << QPoint(-1, 0);
    QTest::newRow("up") << int(Angles::Up) << QPoint(0, -1);
    QTest::newRow("unknown") << int(Angles::Unknown) << QPoint(0, 0);
    // Outside the table: no look-up past its end.
    QTest::newRow("4") << 4 << QPoint(0, 0);
    QTest::newRow("-7") << -7 << QPoint(0, 0);
    QTest::newRow("int max") << std::numeric_limits<int>::max() << QPoint(0, 0);
}

void tst_FlowsheetAngles::vectors()
{
    QFETCH(int, a);
    QFETCH(QPoint, expected);
    QCOMPARE(Angles::normalPoint(A(a)), expected);
    QCOMPARE(Angles::normal(A(a)), QVector2D(expected));
}

void tst_FlowsheetAngles::rotate_data()
{
    QTest::addColumn<QVector2D>("vec");
    QTest::addColumn<int>("angle");
    QTest::addColumn<QVector2D>("expected");
    QTest::newRow("x by down") << QVector2D(1, 0) << int(Angles::Down) << QVector2D(0, 1);
    // A turn by Down maps (x, y) to (-y, x), so y points down the sheet and the turn looks
    // clockwise.
    QTest::newRow("y by down") << QVector2D(0, 1) << int(Angles::Down) << QVector2D(-1, 0);
    QTest::newRow("by right") << QVector2D(3.5f, -2) << int(Angles::Right) << QVector2D(3.5f, -2);
    QTest::newRow("by left") << QVector2D(3, 4) << int(Angles::Left) << QVector2D(-3, -4);
    QTest::newRow("by up") << QVector2D(3, 4) << int(Angles::Up) << QVector2D(4, -3);
    QTest::newRow("by unknown") << QVector2D(3, 4) << int(Angles::Unknown) << QVector2D(0, 0);
    // 9 is 1 modulo 4, yet it is not taken for Down, which would give (-4, 3): rotate does not
    // wrap its angle.
    QTest::newRow("by 9") << QVector2D(3, 4) << 9 << QVector2D(0, 0);
}

void tst_FlowsheetAngles::rotate()
{
    QFETCH(QVector2D, vec);
    QFETCH(int, angle);
    QFETCH(QVector2D, expected);
    QCOMPARE(Angles::rotate(vec, A(angle)), expected);
}

// QML calls the operations by name on the singleton.
void tst_FlowsheetAngles::invokableFromMetaObject()
{
    Angles angles;
    A result = Angles::Unknown;
    // The lookup matches method and argument type names at run time, so a renamed or no longer
    // invokable method shows up as false here, not as a build error. Up + Left is 3 + 2 = 5, which
    // wraps to 1, Down.
    QVERIFY(QMetaObject::invokeMethod(&angles, "add", Q_RETURN_ARG(Angles::Angle, result),
                                      Q_ARG(Angles::Angle, Angles::Up),
                                      Q_ARG(Angles::Angle, Angles::Left)));
    QCOMPARE(result, Angles::Down);
    QVector2D turned;
    QVERIFY(QMetaObject::invokeMethod(&angles, "rotate", Q_RETURN_ARG(QVector2D, turned),
                                      Q_ARG(QVector2D, QVector2D(1, 0)),
                                      Q_ARG(Angles::Angle, Angles::Up)));
    QCOMPARE(turned, QVector2D(0, -1));
}

QTEST_GUILESS_MAIN(tst_FlowsheetAngles)
#include "tst_flowsheet_angles.moc"
