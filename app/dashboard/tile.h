#pragma once

#include "app_dashboard_export.h"

#include "zel/core/param/propertybindinglisttrait.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/zelobject.h"

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {
class Context;
class PropertyBindingList;
} // namespace zel

Q_MOC_INCLUDE("zel/core/param/context.h")
Q_MOC_INCLUDE("zel/core/script/propertybindinglist.h")

// The common part of every tile kind: a rectangle on its dashboard's pixel canvas (at least
// 30 × 30) with a title, a switchable title bar, the editor's selection flag and a list of
// property bindings. Geometry, title and title bar are recorded in the dashboard's history with
// mergeable changes, so that a drag or a run of edits is one undo step; the selection is editor
// state and never recorded or saved.
//
// Kinds call completeOnce() first in their destructors and then write their defaults back, so
// that undo of a deletion re-creates the tile and restores its values; the base does the same
// for its own properties afterwards. Made only from JSON by the dashboard's factories (no JSON
// type name of its own). Owned by its dashboard's tile list; GUI thread only.
class APP_DASHBOARD_EXPORT Tile : public zel::ZelObject,
                                  public zel::JsonSerializable,
                                  public zel::PropertyBindingListTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::PropertyBindingListTrait)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(int x READ x WRITE setX NOTIFY xChanged)
    Q_PROPERTY(int y READ y WRITE setY NOTIFY yChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool titlebarVisible READ titlebarVisible WRITE setTitlebarVisible NOTIFY
                   titlebarVisibleChanged)
    Q_PROPERTY(bool hasTitlebar READ hasTitlebar NOTIFY hasTitlebarChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(zel::PropertyBindingList *propertyBindingList READ propertyBindingList CONSTANT)

public:
    static constexpr int MinimumSize = 30;
    static constexpr int DefaultWidth = 140;
    static constexpr int DefaultHeight = 100;

    Tile(QObject *parent, zel::ZelHistory *history, zel::Context *context);
    ~Tile() override;

    int width() const { return m_width; }
    void setWidth(int width);
    int height() const { return m_height; }
    void setHeight(int height);
    int x() const { return m_x; }
    void setX(int x);
    int y() const { return m_y; }
    void setY(int y);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool titlebarVisible() const { return m_titlebarVisible; }
    void setTitlebarVisible(bool visible);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    // Whether the kind draws a title bar at all.
    virtual bool hasTitlebar() const { return false; }

    zel::Context *context() const { return m_context; }
    zel::PropertyBindingList *propertyBindingList() override;
    // The list if it has been made, without making it.
    zel::PropertyBindingList *existingPropertyBindingList() const { return m_propertyBindingList; }

    void completed() override;

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    // A JSON number that is a whole number in int range, else `fallback`: strings, fractions
    // and numbers past int count as absent.
    static int wholeNumber(const QJsonValue &value, int fallback);

signals:
    void widthChanged();
    void heightChanged();
    void xChanged();
    void yChanged();
    void titleChanged();
    void titlebarVisibleChanged();
    void hasTitlebarChanged();
    void selectedChanged();

private:
    zel::Context *const m_context;
    zel::PropertyBindingList *m_propertyBindingList = nullptr;
    int m_width = DefaultWidth;
    int m_height = DefaultHeight;
    int m_x = 0;
    int m_y = 0;
    QString m_title;
    bool m_titlebarVisible = true;
    bool m_selected = false;
};
