/*
 * Finds "${...}" placeholders in plain text and in text documents and hands their inner text to a
 * callback that supplies the replacement. Both searches share one brace matcher, so nesting works
 * alike in each. A fragment's action map is the callback of the document search when the fragment
 * is applied.
 */
#include "zel/core/tables/reportobject.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace zel {

namespace {

    const QString s_open = QStringLiteral("${");

    // The index of the "}" that closes a placeholder whose inner text starts at `from`, or -1
    // when the text ends first.
    qsizetype closingBrace(QStringView text, qsizetype from)
    {
        // Starts at 1 for the "{" of the "${" before `from`. For "${a{b}c}" and from 2, the depth
        // goes to 2 at index 3, back to 1 at index 5 and to 0 at index 7, which is returned.
        int depth = 1;
        for (qsizetype i = from; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char('}')) {
                if (--depth == 0)
                    return i;
            }
        }
        return -1;
    }

} // namespace

void ReportFragment::mergeActions(const ReportFragment &other)
{
    if (actions.isEmpty()) {
        actions = other.actions; // shares the map until one side changes
        return;
    }
    for (auto it = other.actions.cbegin(); it != other.actions.cend(); ++it)
        actions.insert(it.key(), it.value());
}

void ReportFragment::applyTextReplacement(QTextDocument &document) const
{
    if (actions.isEmpty())
        return;
    // The copy shares the map's data, so it costs little, and it keeps the lookup steady if an
    // action changes this fragment's own map during the pass.
    const QMap<QString, Action> map = actions;
    replacePlaceholders(&document, [&map](const QString &inner, QTextCursor &cursor) {
        const auto it = map.constFind(inner);
        // Calling an empty std::function throws, so a name stored without an action is treated
        // like an unknown one.
        if (it != map.cend() && *it)
            (*it)(inner, cursor);
    });
}

// Walks the source text once. In "a${x}b", open is 1, the inner text starts at 3, close is 4 and
// reading goes on at 5. The resolver's answer is appended without being scanned, so a placeholder
// inside it stays literal.
QString ReportFragment::expandPlaceholders(const QString &text, const Resolver &resolver)
{
    QString result;
    qsizetype read = 0;
    while (true) {
        const qsizetype open = text.indexOf(s_open, read);
        if (open < 0) {
            result += QStringView(text).mid(read);
            return result;
        }
        result += QStringView(text).mid(read, open - read);
        const qsizetype innerStart = open + 2;
        const qsizetype close = closingBrace(text, innerStart);
        if (close < 0) {
            result += QStringView(text).mid(open);
            return result;
        }
        result += resolver(text.mid(innerStart, close - innerStart));
        read = close + 1;
    }
}

void ReportFragment::replacePlaceholders(QTextDocument *document,
                                         const DocumentCallback &callback)
{
    if (!document)
        return;
    QTextCursor cursor(document);
    while (true) {
        // The match comes back as a selection of "${" with the position behind it, which is where
        // the inner text begins.
        cursor = document->find(s_open, cursor, QTextDocument::FindCaseSensitively);
        if (cursor.isNull())
            return;
        const QTextBlock block = cursor.block();
        const QString blockText = block.text();
        const int innerStart = cursor.position() - block.position();
        const qsizetype close = closingBrace(blockText, innerStart);
        if (close < 0) {
            // Unclosed within its paragraph: search on past the "${".
            const int next = cursor.position();
            cursor.clearSelection();
            cursor.setPosition(next);
            continue;
        }
        // The anchor stays before the "${", so the selection grows to the whole placeholder. With
        // "ab${x}" in a block at 10, the match ends at 14, close is 5 and the selection runs from
        // 12 to 16.
        cursor.setPosition(block.position() + int(close) + 1, QTextCursor::KeepAnchor);
        const QString inner = blockText.mid(innerStart, close - innerStart);
        callback(inner, cursor);
        // After an insertion the cursor stands behind the inserted content; an untouched
        // selection is searched past from its end.
        if (cursor.hasSelection()) {
            const int end = cursor.selectionEnd();
            cursor.clearSelection();
            cursor.setPosition(end);
        }
    }
}

ReportObject::~ReportObject() = default;
Reportable::~Reportable() = default;

} // namespace zel
