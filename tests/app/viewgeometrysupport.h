#pragma once

// The checks of drawn geometry over a tree of items on a real window: every visible text whose
// elide and wrap are off is as wide as its item allows, no two visible texts intersect, no text
// or field that shows a value or a unit cuts it short, no control is cut by the window's edge or
// by a clipping parent that cannot scroll to it, and no control lies under another one. Each
// check gives one line per fault, naming the item by its object name, text and parents.

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace geometrytest {

// Sub-pixel differences of text layout against item sizes rounded to whole pixels.
constexpr qreal kSlack = 1.0;

inline QString describe(QQuickItem *item)
{
    QStringList chain;
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        QString name = i->objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(i->metaObject()->className()).section(QLatin1Char('_'), 0, 0);
        chain.prepend(name);
        if (chain.size() >= 8)
            break;
    }
    return QStringLiteral("\"%1\" (%2)").arg(item->property("text").toString().left(60),
                                             chain.join(QLatin1Char('/')));
}

// The part of the window in which `item` shows: its rectangle cut by each clipping parent.
inline QRectF shownRect(QQuickItem *item, const QRectF &local)
{
    QRectF shown = item->mapRectToScene(local);
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip())
            shown &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
    }
    return shown;
}

inline bool reallyVisible(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.01)
            return false;
    }
    return true;
}

struct TextItem
{
    QQuickItem *item;
    QRectF painted; // in the scene, cut by the clipping parents
};

// Every visible text item under `root` (Text, Label and the texts of controls); text fields and
// areas are left out, their text scrolls.
inline QList<TextItem> texts(QQuickItem *root)
{
    QList<TextItem> found;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0.01)
            return;
        if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()
            && reallyVisible(item)) {
            const qreal w = item->width();
            const qreal h = item->height();
            const qreal cw = item->property("contentWidth").toReal();
            const qreal ch = item->property("contentHeight").toReal();
            const int hAlign = item->property("effectiveHorizontalAlignment").toInt();
            const int vAlign = item->property("verticalAlignment").toInt();
            const qreal left = item->property("leftPadding").toReal();
            const qreal right = item->property("rightPadding").toReal();
            const qreal top = item->property("topPadding").toReal();
            const qreal bottom = item->property("bottomPadding").toReal();
            qreal x = left;
            if (hAlign & Qt::AlignRight)
                x = w - right - cw;
            else if (hAlign & Qt::AlignHCenter)
                x = left + (w - left - right - cw) / 2;
            qreal y = top;
            if (vAlign & Qt::AlignBottom)
                y = h - bottom - ch;
            else if (vAlign & Qt::AlignVCenter)
                y = top + (h - top - bottom - ch) / 2;
            QRectF box(x, y, cw, ch);
            // An icon of a symbol font draws inside its glyph's box, well within a line that
            // the font makes tall.
            const QString text = item->property("text").toString();
            const bool icon = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                return c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff;
            });
            if (icon) {
                const QRectF glyph = QFontMetricsF(item->property("font").value<QFont>())
                                             .tightBoundingRect(text);
                if (glyph.height() < box.height())
                    box = QRectF(x, y + (ch - glyph.height()) / 2, cw, glyph.height());
            }
            const QRectF painted = shownRect(item, box);
            if (!painted.isEmpty())
                found.append({ item, painted });
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

// The controls under `root` that show in part only because the window ends: what a clipping
// parent cuts off can be scrolled to, what the window cuts off cannot.
inline QStringList controlsOutside(QQuickItem *root, const QSizeF &window)
{
    QStringList problems;
    const QRectF inside(QPointF(0, 0), window);
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0.01)
            return;
        if (item->inherits("QQuickControl") && !item->inherits("QQuickPopupItem")
            && item->width() > 0 && item->height() > 0 && reallyVisible(item)) {
            const QRectF local(0, 0, item->width(), item->height());
            const QRectF shown = shownRect(item, local);
            // Cut by a clipping parent along an axis in which neither that parent nor a
            // flickable inside it scrolls.
            const QRectF whole = item->mapRectToScene(local);
            bool innerAcross = false;
            bool innerDown = false;
            // A control that a parent clips away whole is cut too: it still takes Tab.
            for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
                const bool flicks = p->inherits("QQuickFlickable");
                const bool acrossScrolls = innerAcross
                        || (flicks && p->property("contentWidth").toReal() > p->width() + kSlack);
                const bool downScrolls = innerDown
                        || (flicks && p->property("contentHeight").toReal() > p->height() + kSlack);
                innerAcross = acrossScrolls;
                innerDown = downScrolls;
                if (!p->clip())
                    continue;
                const QRectF area = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
                const bool cutAcross = whole.left() < area.left() - kSlack
                        || whole.right() > area.right() + kSlack;
                const bool cutDown = whole.top() < area.top() - kSlack
                        || whole.bottom() > area.bottom() + kSlack;
                if ((cutAcross && !acrossScrolls) || (cutDown && !downScrolls)) {
                    problems << QStringLiteral("%1 is cut by %2, which does not scroll to it")
                                        .arg(describe(item), describe(p));
                    break;
                }
            }
            // A sliver that a scrolling parent leaves of a control lies inside whatever it is.
            if (shown.width() > 2 * kSlack && shown.height() > 2 * kSlack
                && !inside.contains(shown.adjusted(kSlack, kSlack, -kSlack, -kSlack)))
                problems << QStringLiteral("%1 reaches out of the window: %2,%3 %4x%5")
                                    .arg(describe(item))
                                    .arg(shown.x()).arg(shown.y())
                                    .arg(shown.width()).arg(shown.height());
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return problems;
}

// What an operator clicks, drags or types into.
inline bool isInteractive(QQuickItem *item)
{
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox")
        || item->inherits("QQuickSpinBox") || item->inherits("QQuickSlider")
        || item->inherits("QQuickRangeSlider") || item->inherits("QQuickDial")
        || item->inherits("QQuickTumbler") || item->inherits("QQuickScrollBar"))
        return item->isEnabled();
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return item->isEnabled() && !item->property("readOnly").toBool();
    return false;
}

inline bool isAncestor(QQuickItem *ancestor, QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

// Whether the flickable under `bar` that holds `control` scrolls on in the direction that
// brings the control out from under the bar: a bar along the bottom edge covers what lies at
// that edge until the view has scrolled to its end.
inline bool scrollsFromUnder(QQuickItem *control, QQuickItem *bar)
{
    const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    for (QQuickItem *p = control->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        const QRectF area = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        if (!area.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(barRect))
            continue;
        const bool acrossBar = bar->property("orientation").toInt() == Qt::Horizontal;
        return !p->property(acrossBar ? "atYEnd" : "atXEnd").toBool();
    }
    return false;
}

// Whether `item` lies in a flickable that `over` is not part of (a button floating over a canvas,
// a bar over a list) and that scrolls `item` out from under it: within what is left of the
// flickable's range, the item can stand clear of `over` along one axis and still inside the
// flickable, or inside one around it.
inline bool scrollsOut(QQuickItem *item, QQuickItem *over)
{
    const QRectF itemRect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF overRect = over->mapRectToScene(QRectF(0, 0, over->width(), over->height()));
    // Along one axis: the item from `low` to `high`, `over` from `overLow` to `overHigh`, the
    // view from `areaLow` to `areaHigh`; the content can move back by `back` and on by `on`.
    const auto clears = [](qreal low, qreal high, qreal overLow, qreal overHigh, qreal areaLow,
                           qreal areaHigh, qreal back, qreal on) {
        // Moved on, the item goes towards `low`: above or left of `over`.
        const qreal up = high - overLow;
        if (up <= on + kSlack && low - up >= areaLow - kSlack)
            return true;
        const qreal down = overHigh - low;
        return down <= back + kSlack && high + down <= areaHigh + kSlack;
    };
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        if (p == over || isAncestor(p, over))
            return false;
        const QRectF area = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        const qreal x = p->property("contentX").toReal() - p->property("originX").toReal();
        const qreal y = p->property("contentY").toReal() - p->property("originY").toReal();
        const qreal xRange = std::max(0.0, p->property("contentWidth").toReal() - p->width());
        const qreal yRange = std::max(0.0, p->property("contentHeight").toReal() - p->height());
        if ((xRange > kSlack
             && clears(itemRect.left(), itemRect.right(), overRect.left(), overRect.right(),
                       area.left(), area.right(), x, xRange - x))
            || (yRange > kSlack
                && clears(itemRect.top(), itemRect.bottom(), overRect.top(), overRect.bottom(),
                          area.top(), area.bottom(), y, yRange - y))) {
            return true;
        }
    }
    return false;
}

// The controls under `root` that lie in part under another one: what the upper one covers the
// pointer cannot reach. A control inside another (a combo box's field, a button's indicator) is
// part of it.
inline QStringList controlsCovered(QQuickItem *root)
{
    struct Shown
    {
        QQuickItem *item;
        QRectF rect;
    };
    QList<Shown> controls;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0.01)
            return;
        if (isInteractive(item) && item->width() > 0 && item->height() > 0
            && reallyVisible(item)) {
            const QRectF shown = shownRect(item, QRectF(0, 0, item->width(), item->height()));
            if (shown.width() > kSlack && shown.height() > kSlack)
                controls.append({ item, shown });
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    QStringList problems;
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            const QRectF overlap = controls[i].rect & controls[j].rect;
            if (overlap.width() <= kSlack || overlap.height() <= kSlack
                || isAncestor(controls[i].item, controls[j].item)
                || isAncestor(controls[j].item, controls[i].item)
                || scrollsOut(controls[i].item, controls[j].item)
                || scrollsOut(controls[j].item, controls[i].item))
                continue;
            // A scroll bar lies over the edge of what it scrolls, as the style draws it: a
            // control keeps to the pointer when most of it stays clear. Two bars meet at the
            // corner.
            const bool firstBar = controls[i].item->inherits("QQuickScrollBar");
            const bool secondBar = controls[j].item->inherits("QQuickScrollBar");
            if (firstBar && secondBar)
                continue;
            if (firstBar || secondBar) {
                QQuickItem *bar = firstBar ? controls[i].item : controls[j].item;
                QQuickItem *control = firstBar ? controls[j].item : controls[i].item;
                const QRectF covered = firstBar ? controls[j].rect : controls[i].rect;
                const qreal area = overlap.width() * overlap.height();
                if (area < 0.25 * covered.width() * covered.height()
                    || scrollsFromUnder(control, bar))
                    continue;
            }
            problems << QStringLiteral("%1 lies under %2 (%3x%4 px)")
                                .arg(describe(controls[i].item), describe(controls[j].item))
                                .arg(overlap.width(), 0, 'f', 0)
                                .arg(overlap.height(), 0, 'f', 0);
        }
    }
    return problems;
}

inline QList<QQuickItem *> findAll(QQuickItem *root,
                                   const std::function<bool(QQuickItem *)> &match)
{
    QList<QQuickItem *> found;
    if (match(root))
        found << root;
    for (QQuickItem *child : root->childItems())
        found << findAll(child, match);
    return found;
}

// A value as an operator reads it: a number with optional sign, decimals and exponent, or
// infinity or NaN, with an optional unit after it ("50.0 °C", "-1.5e-3", "12 %", "∞ m³/h").
// Cut short, it reads as another value.
inline bool isValue(const QString &text)
{
    static const QRegularExpression value(
            QStringLiteral("^[+\\-\u2212\u00b1]?(?:(?:\\d+(?:[.,]\\d+)*|[.,]\\d+)"
                           "(?:[eE][+\\-\u2212]?\\d+)?|inf(?:inity)?|\u221e|nan)"
                           "(?:\\s?[^\\s\\d.,]\\S{0,7})?$"),
            QRegularExpression::CaseInsensitiveOption);
    return value.match(text.trimmed()).hasMatch();
}

// What is wrong with the texts under `root`, one line per fault.
inline QStringList faults(QQuickItem *root)
{
    QStringList problems;
    const QList<TextItem> all = texts(root);
    for (const TextItem &t : all) {
        QQuickItem *item = t.item;
        // A name may give way at its end; a value may not.
        if (item->property("truncated").toBool() && isValue(item->property("text").toString())) {
            problems << QStringLiteral("%1 is a value and is cut short").arg(describe(item));
            continue;
        }
        if (item->property("elide").toInt() != 0 || item->property("wrapMode").toInt() != 0)
            continue;
        const qreal room = item->width() - item->property("leftPadding").toReal()
                - item->property("rightPadding").toReal();
        const qreal needed = item->property("contentWidth").toReal();
        if (needed > room + kSlack)
            problems << QStringLiteral("%1 needs %2 px, has %3").arg(describe(item))
                                .arg(needed, 0, 'f', 1).arg(room, 0, 'f', 1);
    }
    // A field scrolls its text while it is edited; at rest it shows the start of its text, and a
    // value that it cuts shows a wrong one.
    const QList<QQuickItem *> fields = findAll(root, [](QQuickItem *i) {
        return i->inherits("QQuickTextInput") && !i->hasActiveFocus()
                && isValue(i->property("text").toString()) && reallyVisible(i);
    });
    for (QQuickItem *field : fields) {
        const qreal room = field->width() - field->property("leftPadding").toReal()
                - field->property("rightPadding").toReal();
        const qreal needed = field->property("contentWidth").toReal();
        if (needed > room + kSlack)
            problems << QStringLiteral("%1 is a value and is cut short: needs %2 px, has %3")
                                .arg(describe(field))
                                .arg(needed, 0, 'f', 1)
                                .arg(room, 0, 'f', 1);
    }
    for (int i = 0; i < all.size(); ++i) {
        for (int j = i + 1; j < all.size(); ++j) {
            const QRectF overlap = all[i].painted & all[j].painted;
            if (overlap.width() > kSlack && overlap.height() > kSlack
                && !scrollsOut(all[i].item, all[j].item) && !scrollsOut(all[j].item, all[i].item))
                problems << QStringLiteral("%1 lies over %2 (%3x%4 px)")
                                    .arg(describe(all[i].item), describe(all[j].item))
                                    .arg(overlap.width(), 0, 'f', 0)
                                    .arg(overlap.height(), 0, 'f', 0);
        }
    }
    return problems;
}


} // namespace geometrytest
