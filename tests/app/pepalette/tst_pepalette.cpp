/*
 * Pins down the five colours of PePalette, read from C++ through the meta-object and from QML
 * through the app.automation import. The tests also hold its properties to being constant and
 * check that a script can't overwrite them. The property names recur in both tables and in the
 * expected list, so a renamed or added colour has to be changed in each.
 */
#include "app/automation/pepalette.h"

#include <QColor>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

class tst_PePalette : public QObject
{
    Q_OBJECT

private slots:
    void colours_data();
    void colours();
    void propertiesAreConstant();
    void offeredToQml();
    void writesFromQmlRefused_data();
    void writesFromQmlRefused();
};

void tst_PePalette::colours_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("flowControl") << QByteArray("flowControl") << QColor(0x00, 0x00, 0xf0);
    QTest::newRow("start") << QByteArray("start") << QColor(0x00, 0xa0, 0x00);
    QTest::newRow("stop") << QByteArray("stop") << QColor(0xa0, 0x00, 0x00);
    QTest::newRow("wait") << QByteArray("wait") << QColor(0x00, 0xa0, 0xa0);
    QTest::newRow("popup") << QByteArray("popup") << QColor(0xf0, 0x80, 0x00);
}

void tst_PePalette::colours()
{
    QFETCH(QByteArray, name);
    QFETCH(QColor, colour);
    PePalette palette;
    // Read by name as QML would; a name that doesn't exist gives an invalid colour, which equals
    // none of the table's.
    const QColor value = palette.property(name.constData()).value<QColor>();
    QCOMPARE(value, colour);
    QCOMPARE(value.alpha(), 255);
}

// In this order, each constant and final, read-only and without a notify signal.
void tst_PePalette::propertiesAreConstant()
{
    const QMetaObject &meta = PePalette::staticMetaObject;
    QStringList names;
    // Starting at the offset leaves out the properties inherited from QObject, such as objectName.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        names.append(QString::fromLatin1(property.name()));
        QVERIFY2(property.isConstant(), property.name());
        QVERIFY2(property.isFinal(), property.name());
        QVERIFY2(!property.isWritable(), property.name());
        QVERIFY2(!property.hasNotifySignal(), property.name());
        QCOMPARE(property.metaType(), QMetaType::fromType<QColor>());
    }
    QCOMPARE(names, QStringList({ "flowControl", "start", "stop", "wait", "popup" }));
    // Equal numbers mean that the class adds no signals, slots or invokable methods of its own.
    QCOMPARE(meta.methodCount(), meta.methodOffset());
}

// The singleton of app.automation: every reader sees the same colours.
void tst_PePalette::offeredToQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport app.automation 1.0\n"
                      "QtObject { property color stop: PePalette.stop;"
                      " property color popup: PePalette.popup;"
                      " property bool one: PePalette === PePalette }",
                      QUrl());
    // create() hands the object to the caller. Declared after the engine, the pointer is destroyed
    // before it. If the import fails, the result is null and the error string says why.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("stop").value<QColor>(), QColor(0xa0, 0x00, 0x00));
    QCOMPARE(object->property("stop").value<QColor>().alpha(), 255);
    QCOMPARE(object->property("popup").value<QColor>(), QColor(0xf0, 0x80, 0x00));
    QVERIFY(object->property("one").toBool());
}

void tst_PePalette::writesFromQmlRefused_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : { "flowControl", "start", "stop", "wait", "popup" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A write is a run-time error of the script; the colour stays.
void tst_PePalette::writesFromQmlRefused()
{
    QFETCH(QString, name);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // One arg() call replaces both places marked %1. The write sits in a try block because the
    // exception would otherwise end the handler before the colour is read back into "after".
    const QString source = QStringLiteral(
            "import QtQuick\nimport app.automation\n"
            "QtObject {\n"
            "    property string error: ''\n"
            "    property color after\n"
            "    Component.onCompleted: {\n"
            "        try { PePalette.%1 = 'white' } catch (e) { error = e.message }\n"
            "        after = PePalette.%1\n"
            "    }\n"
            "}\n").arg(name);
    component.setData(source.toUtf8(), QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // Checks the reason too, so that another error, such as an unknown name, doesn't pass for a
    // refusal.
    QVERIFY2(object->property("error").toString().contains(QStringLiteral("read-only")),
             qPrintable(object->property("error").toString()));
    // A palette made in C++ gives the expected value: for "start" that is still 0x00, 0xa0, 0x00
    // and not white.
    PePalette palette;
    QCOMPARE(object->property("after").value<QColor>(),
             palette.property(name.toLatin1().constData()).value<QColor>());
}

QTEST_MAIN(tst_PePalette)
#include "tst_pepalette.moc"
