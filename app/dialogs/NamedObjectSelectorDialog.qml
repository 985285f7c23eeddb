import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.components
import app.dialogs

// One object out of a list of named objects, or none: the choice in a header with Clear, a
// filter field whose keys reach the list first, and the objects sorted and grouped by section in
// a framed list. The choice follows the list's current row once the list has placed itself on
// the opener's object; the filter keeps the choice where it can (an exact name, the previous
// choice, a single row left). Accepted by OK, Enter or Return, or a double-click. With
// `unnamedLabel` set, an object without a name is listed, found and shown under that property's
// text (a graph under its title).
DialogBase {
    id: dialog

    required property QtObject selectedObject
    required property var objectModel
    property string unnamedLabel: ""

    title: "Select Object"
    modal: true
    focus: true
    standardButtons: Dialog.Ok | Dialog.Cancel

    function applyFilter(text) {
        const previous = dialog.selectedObject
        proxyModel.filterString = text
        const exact = proxyModel.indexOfName(text)
        if (exact !== -1) {
            listView.currentIndex = exact
            listView.updateSelection()
            return
        }
        const kept = proxyModel.indexOf(previous)
        if (kept !== -1) {
            listView.currentIndex = kept
            listView.updateSelection()
            return
        }
        if (proxyModel.rowCount() === 1) {
            listView.currentIndex = 0
            listView.updateSelection()
            return
        }
        listView.currentIndex = -1
    }

    NamedObjectListProxyModel {
        id: namedModel
        sourceModel: dialog.objectModel
        unnamedLabel: dialog.unnamedLabel
    }

    SearchableParameterModel {
        id: proxyModel
        sourceModel: namedModel
        sortBySection: true
        sorted: true
        unnamedLabel: dialog.unnamedLabel
    }

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.maximumWidth: 300
            Layout.fillWidth: true
            Layout.preferredHeight: 32

            Label {
                objectName: "selectionLabel"
                Layout.fillWidth: true
                elide: Text.ElideRight
                // Names come from projects: never markup.
                textFormat: Text.PlainText
                text: !dialog.selectedObject ? "None"
                      : (dialog.selectedObject.name ?? "") !== "" ? dialog.selectedObject.name
                      : dialog.unnamedLabel !== ""
                        ? "" + (dialog.selectedObject[dialog.unnamedLabel] ?? "")
                        : dialog.selectedObject.objectName
            }
            Button {
                objectName: "clearButton"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Clear")
                onClicked: {
                    listView.currentIndex = -1
                    dialog.selectedObject = null
                }
            }
        }

        TextField {
            id: filter
            objectName: "filterField"
            Layout.fillWidth: true
            placeholderText: qsTr("Filter")
            focus: true
            Keys.forwardTo: [listView]
            onTextChanged: dialog.applyFilter(filter.text)
        }

        Control {
            id: listFrame
            Layout.fillWidth: true
            Layout.preferredHeight: 500
            Layout.minimumWidth: 300
            focusPolicy: Qt.NoFocus
            padding: 2

            background: FocusBorder {
                control: listFrame
                visualFocus: listView.activeFocus
            }

            contentItem: ListView {
                id: listView
                objectName: "objectList"

                property bool initialized: false

                function updateSelection() {
                    if (!listView.initialized)
                        return
                    const row = listView.currentIndex
                    if (row >= 0 && row < proxyModel.rowCount())
                        dialog.selectedObject = proxyModel.get(row)
                }

                function updateIndex() {
                    listView.currentIndex = proxyModel.indexOf(dialog.selectedObject)
                    listView.initialized = true
                    if (listView.currentIndex >= 0)
                        listView.positionViewAtIndex(listView.currentIndex, ListView.Center)
                    else
                        listView.positionViewAtBeginning()
                }

                clip: true
                focus: true
                activeFocusOnTab: true
                model: proxyModel
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                highlightMoveDuration: 0

                section.property: "section"
                section.delegate: Label {
                    required property string section
                    text: section
                    textFormat: Text.PlainText
                    font.bold: true
                    color: palette.highlight
                    padding: 4
                }

                delegate: ItemDelegate {
                    required property QtObject modelData
                    required property string name
                    required property string section
                    required property int index

                    id: row
                    width: ListView.view.width
                    text: row.name
                    highlighted: ListView.isCurrentItem
                    contentItem: Label {
                        text: row.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: row.highlighted ? row.palette.highlightedText : row.palette.text
                    }
                    onClicked: {
                        listView.currentIndex = row.index
                        listView.focus = true
                    }
                    onDoubleClicked: {
                        listView.currentIndex = row.index
                        dialog.done(Dialog.Accepted)
                    }
                }

                onCurrentIndexChanged: listView.updateSelection()
                Keys.onEnterPressed: dialog.done(Dialog.Accepted)
                Keys.onReturnPressed: dialog.done(Dialog.Accepted)
                Component.onCompleted: listView.updateIndex()
            }
        }
    }
}
