import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.components
import app.flowsheet

// The symbol toolbox: one tile per template symbol, each a live picture over its name. A tile
// dragged onto a page makes a new symbol of its class there; the drag carries no data, only the
// tile as its source, whose className the page reads.
Item {
    id: menu

    implicitWidth: scrollView.implicitWidth
    implicitHeight: scrollView.implicitHeight

    ScrollView {
        id: scrollView

        objectName: "toolboxScroll"
        anchors.fill: parent
        implicitWidth: 300
        implicitHeight: 200
        contentWidth: flow.width
        contentHeight: flow.height

        FlexFlow {
            id: flow

            objectName: "toolboxFlow"
            flow: FlexFlow.LeftToRight
            spacing: 5
            maxRowHeight: scrollView.width
            distributeHeight: true

            Repeater {
                objectName: "toolboxTiles"
                model: SymbolBlueprints.model

                Rectangle {
                    id: tile

                    required property Symbol modelData
                    readonly property string className: tile.modelData.className

                    implicitWidth: column.implicitWidth + 10
                    implicitHeight: column.implicitHeight + 10
                    color: tile.palette.base
                    radius: 4

                    Drag.dragType: Drag.None
                    Drag.supportedActions: Qt.CopyAction

                    ColumnLayout {
                        id: column

                        objectName: "tileColumn"
                        anchors.fill: parent
                        spacing: 0

                        Item {
                            objectName: "pictureCell"
                            clip: true
                            Layout.preferredWidth: tile.modelData.width
                            Layout.preferredHeight: tile.modelData.height
                            Layout.maximumWidth: 80
                            Layout.maximumHeight: 80
                            Layout.alignment: Qt.AlignHCenter

                            SymbolView {
                                anchors.centerIn: parent
                                modelData: tile.modelData
                                editable: false
                            }
                        }

                        Label {
                            objectName: "caption"
                            Layout.alignment: Qt.AlignHCenter
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.modelData.componentName
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                        }
                    }

                    // A mouse area that keeps its press: the toolbox's flickable takes a press
                    // whose first motion is long (a quick hand) for a flick of its own, before a
                    // drag handler sees any motion at all.
                    MouseArea {
                        id: dragArea

                        objectName: "tileDragArea"
                        // Whether this press has started its drag.
                        property bool active: false

                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton
                        preventStealing: true
                        cursorShape: Qt.DragCopyCursor

                        onPressed: dragArea.active = false
                        onPositionChanged: {
                            if (!dragArea.pressed || dragArea.active)
                                return
                            dragArea.active = true
                            // A fresh picture for every drag; it arrives once the column is drawn.
                            column.grabToImage(result => {
                                tile.Drag.active = true
                                tile.Drag.hotSpot = Qt.point(column.width / 2, column.height / 2)
                                tile.Drag.imageSource = result.url
                                tile.Drag.proposedAction = Qt.CopyAction
                                tile.Drag.startDrag(Qt.CopyAction)
                            })
                        }
                        onReleased: dragArea.active = false
                        onCanceled: dragArea.active = false
                    }
                }
            }
        }
    }

    // The toolbox floats over the page: tiles released over it must not fall through onto the
    // page. Only a tile (a copy with a class name) is taken; anything else is refused.
    DropArea {
        id: dropArea

        objectName: "toolboxDropArea"
        anchors.fill: parent

        function isTile(drag) {
            const source = drag.source
            const name = source ? source.className : undefined
            return typeof name === "string" && name !== ""
                    && (drag.supportedActions & Qt.CopyAction) !== 0
        }

        onEntered: drag => {
            drag.accepted = dropArea.isTile(drag)
        }
        onDropped: drop => {
            if (dropArea.isTile(drop))
                drop.accept(Qt.CopyAction)
            else
                drop.accepted = false
        }
    }
}
