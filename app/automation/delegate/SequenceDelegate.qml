import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.automation

// One sequence of statements as a column of statement rows: the root sequence of a program or a
// body nested in a block statement. A grey line marks its left margin, a drop zone its top; the
// selected state of the enclosing statement goes down to the rows, and so do rubber bands. A
// nested view registers with the row of its enclosing statement while it exists.
Item {
    id: view

    required property Sequence sequence
    required property int availableWidth
    required property bool parentIsSelected
    required property Program program
    property var siblings
    property bool showMarginLine: true
    readonly property real zoom: view.HierarchyProperties.scale

    implicitHeight: Math.max(targetList.implicitHeight, Statements.lineHeight) + 1
    implicitWidth: Math.max(targetList.implicitWidth, 100)

    // The rectangle `selRect` (view coordinates) goes to every row, in the sequence's order.
    function select(selModel, selRect) {
        const rows = []
        for (let i = 0; i < targetList.children.length; ++i) {
            const child = targetList.children[i]
            if (child instanceof StatementDelegate)
                rows.push(child)
        }
        for (const child of rows) {
            const r = view.mapToItem(child, selRect.x, selRect.y, selRect.width, selRect.height)
            child.select(selModel, Qt.rect(r.x, r.y, r.width, r.height))
        }
    }

    Component.onCompleted: {
        if (view.siblings)
            view.siblings.push(view)
    }
    Component.onDestruction: {
        if (!view.siblings)
            return
        const at = view.siblings.indexOf(view)
        if (at !== -1)
            view.siblings.splice(at, 1)
    }

    DropArea {
        id: topDrop

        objectName: "topDrop"
        property Sequence sequence: view.sequence
        property Program program: view.program
        property int insertionIndex: 0
        readonly property bool cursorVisible: topDrop.containsDrag

        anchors.top: parent.top
        anchors.topMargin: -Statements.lineHeightHalf * view.zoom
        x: 0
        width: view.availableWidth
        height: Statements.lineHeight * view.zoom + Statements.lineSpacing
        enabled: !view.parentIsSelected
    }

    Rectangle {
        objectName: "marginLine"
        color: "grey"
        x: -5
        y: 0
        width: 1
        height: view.implicitHeight
        visible: view.showMarginLine
    }

    ColumnLayout {
        id: targetList

        objectName: "targetList"
        x: 0
        y: 1
        spacing: Statements.lineSpacing

        Repeater {
            model: view.sequence ? view.sequence.model : null

            StatementDelegate {
                sequence: view.sequence
                availableWidth: view.availableWidth
                parentIsSelected: view.parentIsSelected
                program: view.program
            }
        }
    }

    StatementDropCursor {
        objectName: "topCursor"
        x: 0
        y: -height / 2
        width: view.availableWidth
        visible: topDrop.cursorVisible
    }
}
