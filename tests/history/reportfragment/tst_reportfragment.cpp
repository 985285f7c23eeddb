/*
 * Checks how a ReportFragment replaces ${...} placeholders, first in plain strings and then inside
 * a QTextDocument. The string tests hand expandPlaceholders a resolver and compare both the result
 * and the inner texts it was asked for. The document tests put callbacks into the actions map
 * under a placeholder's name, run applyTextReplacement and read the document back as text, or
 * paint it to see what the graphics callbacks receive. Most tests build their own documents and
 * fragments, but the unique name test depends on a counter that belongs to the whole process.
 */
#include "zel/core/tables/reportobject.h"
#include "zel/history/customgraphichandler.h"
#include "zel/history/reportnames.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using zel::ReportFragment;

namespace {

// Answers "[inner]" and records every inner text it was asked for.
struct RecordingResolver
{
    // Kept in call order and with repeats, so a test can check the sequence as well as the set of
    // inner texts.
    QStringList calls;
    QString operator()(const QString &inner)
    {
        calls.append(inner);
        return QLatin1Char('[') + inner + QLatin1Char(']');
    }
};

// Builds an action that ignores the placeholder's name and inserts a fixed text. insertText
// replaces the cursor's selection, which is how the placeholder itself disappears. The text is
// captured by value, so the action can outlive the argument.
ReportFragment::Action inserting(const QString &text)
{
    return [text](const QString &, QTextCursor &cursor) { cursor.insertText(text); };
}

} // namespace

// Report fragments: placeholder expansion in text and in laid-out documents, action maps,
// unique names, and the drawn graphics that actions insert.
class tst_ReportFragment : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in declaration order. This one expects the counter's first two
    // values, so it must stay ahead of any test that could draw a unique name.
    void uniqueNamesCountUp();
    void expandPlaceholders_data();
    void expandPlaceholders();
    void mergedActionsNewerWinsAndCopiesStayApart();
    void documentReplacement_data();
    void documentReplacement();
    void insertedPlaceholdersAreNotProcessedAgain();
    void graphicsReserveTheirSizeAndDrawThroughTheirCallback();
    void graphicWithoutCallbackDrawsNothing();
};

void tst_ReportFragment::uniqueNamesCountUp()
{
    // The first names the process hands out.
    QCOMPARE(zel::reportUniqueName(), QStringLiteral("_1"));
    QCOMPARE(zel::reportUniqueName(), QStringLiteral("_2"));
}

void tst_ReportFragment::expandPlaceholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("empty") << QString() << QString() << QStringList();
    // A dollar sign or a brace on its own opens nothing; only the pair ${ does.
    QTest::newRow("no placeholder") << "plain $ {x} $a {y}" << "plain $ {x} $a {y}"
                                    << QStringList();
    QTest::newRow("between text") << "a ${X} b" << "a [X] b" << QStringList { "X" };
    QTest::newRow("with expression") << "${D:Time.format(NOW)}!" << "[D:Time.format(NOW)]!"
                                     << QStringList { "D:Time.format(NOW)" };
    // The end is the balancing brace, not the first one: the depth runs 1, 2, 3, 2, 1, 0, so the
    // third closing brace ends the placeholder.
    QTest::newRow("nested braces") << "<${A:{ return {b: 1}; }}>" << "<[A:{ return {b: 1}; }]>"
                                   << QStringList { "A:{ return {b: 1}; }" };
    QTest::newRow("adjacent") << "${A}${B}" << "[A][B]" << QStringList { "A", "B" };
    // The complete ${A} is still expanded, while the unclosed rest is copied as it stands and
    // causes no resolver call.
    QTest::newRow("unterminated") << "x ${A} y ${B z" << "x [A] y ${B z" << QStringList { "A" };
    // The single closing brace belongs to the nested opener, so the placeholder itself stays open.
    QTest::newRow("unbalanced nested") << "${A{}" << "${A{}" << QStringList();
    QTest::newRow("opener at end") << "text ${" << "text ${" << QStringList();
    QTest::newRow("empty inner") << "${}" << "[]" << QStringList { "" };
}

void tst_ReportFragment::expandPlaceholders()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QStringList, calls);
    RecordingResolver resolver;
    // The lambda refers to the resolver instead of passing the struct itself, since calls recorded
    // in a copy would not show up in resolver.calls.
    const QString result = ReportFragment::expandPlaceholders(
            text, [&resolver](const QString &inner) { return resolver(inner); });
    QCOMPARE(result, expected);
    QCOMPARE(resolver.calls, calls);
}

void tst_ReportFragment::mergedActionsNewerWinsAndCopiesStayApart()
{
    ReportFragment older;
    older.html = QStringLiteral("old");
    older.actions.insert(QStringLiteral("A"), inserting(QStringLiteral("older A")));
    older.actions.insert(QStringLiteral("B"), inserting(QStringLiteral("older B")));
    ReportFragment newer;
    newer.html = QStringLiteral("new");
    newer.data = 5;
    newer.actions.insert(QStringLiteral("A"), inserting(QStringLiteral("newer A")));

    // Copied before the merge, so the checks further down can tell a change to the copy from a
    // change to older.
    ReportFragment merged = older;
    merged.mergeActions(newer);
    // Only the actions join; the text and data are the caller's business.
    QCOMPARE(merged.html, QStringLiteral("old"));
    QVERIFY(merged.data.isNull());
    QCOMPARE(merged.actions.keys(), (QStringList { "A", "B" }));

    QTextDocument document;
    // Both fragments define A and the newer one wins; B exists only in older and survives the
    // merge.
    document.setPlainText(QStringLiteral("${A} ${B}"));
    merged.applyTextReplacement(document);
    QCOMPARE(document.toPlainText(), QStringLiteral("newer A older B"));

    // The copy changed; the fragment it was copied from did not.
    QCOMPARE(older.actions.size(), 2);
    QTextDocument original;
    original.setPlainText(QStringLiteral("${A}"));
    older.applyTextReplacement(original);
    QCOMPARE(original.toPlainText(), QStringLiteral("older A"));

    // Adding one action replaces the one of the same name.
    merged.actions.insert(QStringLiteral("B"), inserting(QStringLiteral("again")));
    QTextDocument again;
    again.setPlainText(QStringLiteral("${B}"));
    merged.applyTextReplacement(again);
    QCOMPARE(again.toPlainText(), QStringLiteral("again"));
}

void tst_ReportFragment::documentReplacement_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one") << "<p>before ${X} after</p>" << "before <x> after";
    QTest::newRow("unknown name stays") << "<p>${X} ${Y}</p>" << "<x> ${Y}";
    // The whole inner text X{1} is looked up as the name. It is not X, so that placeholder stays
    // and only the plain one is replaced.
    QTest::newRow("nested braces are the name") << "<p>${X{1}} ${X}</p>" << "${X{1}} <x>";
    // An opener and a closing brace in different paragraphs do not pair up, and the search still
    // finds the ${X} behind them.
    QTest::newRow("across paragraphs") << "<p>a ${X</p><p>} ${X}</p>" << "a ${X\n} <x>";
    // The only closing brace balances the inner opener, so the outer one stays as text and the
    // search must resume inside it to find ${X}.
    QTest::newRow("unclosed then closed") << "<p>${ ${X}</p>" << "${ <x>";
    QTest::newRow("adjacent") << "<p>${X}${X}</p>" << "<x><x>";
    QTest::newRow("in a table cell") << "<table><tr><td>${X}</td></tr></table>" << "<x>";
}

void tst_ReportFragment::documentReplacement()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QTextDocument document;
    QTextCursor(&document).insertHtml(html);
    ReportFragment fragment;
    fragment.actions.insert(QStringLiteral("X"), inserting(QStringLiteral("<x>")));
    fragment.applyTextReplacement(document);
    // A table brings empty blocks around it, which show up as line breaks, so the ends are
    // trimmed.
    QCOMPARE(document.toPlainText().trimmed(), expected);

    // Without actions nothing changes.
    QTextDocument untouched;
    QTextCursor(&untouched).insertHtml(html);
    // Compared as HTML, so a change in formatting would show as well as one in the text.
    const QString before = untouched.toHtml();
    ReportFragment().applyTextReplacement(untouched);
    QCOMPARE(untouched.toHtml(), before);
}

// The action inserts a text that contains its own placeholder. Two placeholders must give exactly
// two calls, so the search has to go on behind the inserted text; starting again at it would never
// end.
void tst_ReportFragment::insertedPlaceholdersAreNotProcessedAgain()
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("${A} ${A}"));
    ReportFragment fragment;
    int calls = 0;
    fragment.actions.insert(QStringLiteral("A"), [&calls](const QString &name, QTextCursor &c) {
        QCOMPARE(name, QStringLiteral("A"));
        // The name comes without its delimiters, but the cursor selects the whole placeholder. A
        // failing check leaves the lambda before the count goes up.
        QCOMPARE(c.selectedText(), QStringLiteral("${A}"));
        ++calls;
        c.insertText(QStringLiteral("${A}!"));
    });
    fragment.applyTextReplacement(document);
    QCOMPARE(calls, 2);
    QCOMPARE(document.toPlainText(), QStringLiteral("${A}! ${A}!"));
}

void tst_ReportFragment::graphicsReserveTheirSizeAndDrawThroughTheirCallback()
{
    QTextDocument document;
    // Qt asks the handler for an object's size and lets it do the drawing, so it is registered
    // before the layout is used.
    zel::CustomGraphicHandler::registerWith(&document);
    QTextCursor(&document).insertHtml(QStringLiteral("<p>left ${G1} mid ${G2} right</p>"));
    QList<QRectF> first;
    QList<QRectF> second;
    ReportFragment fragment;
    fragment.actions.insert(QStringLiteral("G1"), [&first](const QString &, QTextCursor &c) {
        // This inner callback runs later, during drawContents, so the list it refers to has to
        // live until the painting is done.
        zel::insertGraphicObject(c, 200, 100, [&first](const zel::ReportObject::GraphicContext &g) {
            QVERIFY(g.painter);
            first.append(g.rect);
        });
    });
    fragment.actions.insert(QStringLiteral("G2"), [&second](const QString &, QTextCursor &c) {
        zel::insertGraphicObject(c, 50, 30, [&second](const zel::ReportObject::GraphicContext &g) {
            second.append(g.rect);
        });
    });
    fragment.applyTextReplacement(document);
    // One object character in each placeholder's place, the text around them unchanged.
    const QString objectChar(QChar::ObjectReplacementCharacter);
    QCOMPARE(document.toPlainText(),
             QStringLiteral("left %1 mid %1 right").arg(objectChar));

    QImage image(800, 600, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    painter.end();
    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QCOMPARE(first.first().size(), QSizeF(200, 100));
    QCOMPARE(second.first().size(), QSizeF(50, 30));
    // No text width is set, so the paragraph stays on one line and G2 starts to the right of where
    // G1 ends.
    QVERIFY(second.first().left() > first.first().right());
}

void tst_ReportFragment::graphicWithoutCallbackDrawsNothing()
{
    QTextDocument document;
    zel::CustomGraphicHandler::registerWith(&document);
    QTextCursor cursor(&document);
    zel::insertGraphicObject(cursor, 120, 80, {});
    // Far wider than the object's 120, so the block is laid out as a single line.
    document.setTextWidth(1000);
    const QTextLayout *layout = document.firstBlock().layout();
    QVERIFY(layout && layout->lineCount() == 1);
    QVERIFY(layout->lineAt(0).height() >= 80);
    QVERIFY(layout->lineAt(0).naturalTextWidth() >= 120);
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    painter.end();
    // With Qt's default document margin of 4 this point lies inside the area reserved for the
    // object, so anything filled in there would show.
    QCOMPARE(image.pixel(10, 10), QColor(Qt::white).rgb());
}

// Creates the application object that text layout needs for its fonts before any test runs.
QTEST_MAIN(tst_ReportFragment)
#include "tst_reportfragment.moc"
