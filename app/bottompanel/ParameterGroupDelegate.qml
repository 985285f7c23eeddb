pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import zel.core
import zel.utils
import app.components
import app.core
// The module's own native types are reached through its import.
import app.bottompanel

// One section of the Parameters tab: a header with the section's name and a wrapping flow of
// parameter rows. Outside edit mode the rows are live controls. In edit mode the header renames
// the section, clicks select rows and the selected names drag onto another group, which moves
// them by writing each parameter's `section`; the section list then re-places them.
Page {
    id: group

    required property var model
    required property int parentWidth
    property bool showControlStatus: false
    property bool showHidden: false
    property bool parentEditMode: false

    // Dropped name lists beyond this size are refused unread.
    readonly property int maxDropBytes: 4 * 1024 * 1024

    // The names of a dropped parameter list, or null (with a warning) when the bytes are not a
    // JSON array. Elements that are not texts name no parameter and are left out.
    function droppedNames(bytes) {
        const size = ZelQml.byteArrayLength(bytes)
        if (size > group.maxDropBytes) {
            console.warn("Parameter drop refused: " + size + " bytes exceed "
                         + group.maxDropBytes)
            return null
        }
        let parsed
        try {
            parsed = JSON.parse(ZelQml.byteArrayToString(bytes))
        } catch (error) {
            console.warn("Parameter drop refused: " + error.message)
            return null
        }
        if (!Array.isArray(parsed)) {
            console.warn("Parameter drop refused: not a list of parameter names")
            return null
        }
        return parsed.filter(name => typeof name === "string")
    }

    header: Rectangle {
        id: header

        height: 24
        color: group.palette.highlight
        implicitWidth: headerContents.implicitWidth
        // The height the header takes: the page adds its implicit height, not its height, to
        // the content's, and groups stacked in a narrow panel would cover each other's last
        // row by the difference.
        implicitHeight: 24

        RowLayout {
            id: headerContents

            anchors.fill: parent

            Label {
                objectName: "titleLabel"
                Layout.fillWidth: true
                font.bold: true
                color: group.palette.highlightedText
                text: group.title === "" ? qsTr("Unsorted") : group.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                visible: !group.parentEditMode
            }

            TextField {
                id: titleEditField

                objectName: "titleEditField"
                Layout.alignment: Qt.AlignHCenter
                visible: group.parentEditMode
                text: group.title

                onAccepted: {
                    ParameterSectionList.renameSection(group.title, titleEditField.text)
                    ProjectManager.setShouldSave()
                }
                // An edit that was not accepted goes when the field loses focus.
                onActiveFocusChanged: {
                    if (!titleEditField.activeFocus)
                        titleEditField.text = group.title
                }
            }
        }
    }

    Item {
        id: visual

        implicitWidth: Math.max(contentGrid.implicitWidth + 4, header.implicitWidth)
        implicitHeight: Math.max(contentGrid.implicitHeight + 8, 24)

        DropArea {
            id: dropArea

            objectName: "dropArea"
            x: 0
            y: 0
            width: group.width
            height: group.height

            onDropped: drop => {
                // Taken in either mode: parameters dragged from another view (a dashboard
                // tile's, a statement's) reach a group while its rows are live controls.
                if (drop.formats.indexOf(MimeType.parameters) === -1
                        || (drop.proposedAction !== Qt.MoveAction
                            && drop.proposedAction !== Qt.CopyAction)) {
                    drop.accepted = false
                    return
                }
                const names = group.droppedNames(drop.getDataAsArrayBuffer(MimeType.parameters))
                if (names === null) {
                    drop.accepted = false
                    return
                }
                for (const name of names) {
                    const parameter = Context.lookupByName(name)
                    if (!parameter)
                        continue
                    parameter.section = group.title
                    ProjectManager.setShouldSave()
                }
                drop.acceptProposedAction()
                ParamSelectionModel.clear()
            }

            Rectangle {
                objectName: "dropRectangle"
                anchors.fill: parent
                color: dropArea.containsDrag && group.parentEditMode ? "#30303030" : "transparent"
            }
        }

        // Rows are made only while in view: a section of hundreds costs what is on show.
        ParameterRowFlow {
            id: contentGrid

            objectName: "contentGrid"
            x: 2
            y: 4
            maxRowHeight: 160
            maxRowWidth: group.parentWidth
            model: group.model

            delegate: Item {
                id: delItem

                required property Parameter modelData
                readonly property ParamGuiData paramGuiData: delItem.modelData
                        ? delItem.modelData.createComponent(Parameter.CID_Gui)
                        : null
                // Hidden parameters take no room and keep no live row.
                readonly property bool shown: (delItem.paramGuiData !== null
                                               && delItem.paramGuiData.visible)
                                              || group.showHidden

                objectName: "parameterItem"
                implicitWidth: paramDelegate.implicitWidth
                implicitHeight: paramDelegate.implicitHeight
                visible: delItem.shown

                Rectangle {
                    objectName: "selectionRect"
                    anchors.fill: parent
                    color: "#60004080"
                    radius: 2
                    visible: delItem.modelData !== null
                             && ParamSelectionModel.isSelected(delItem.modelData.name)
                }

                MimeDragArea {
                    id: draggable

                    objectName: "draggable"
                    anchors.fill: parent
                    enabled: group.parentEditMode
                    supportedActions: Qt.CopyAction | Qt.MoveAction

                    onClicked: mouse => {
                        const name = delItem.modelData ? delItem.modelData.name : ""
                        if (mouse.modifiers === Qt.ControlModifier) {
                            ParamSelectionModel.toggle(name)
                        } else {
                            ParamSelectionModel.clear()
                            ParamSelectionModel.select(name)
                        }
                    }

                    function startDrag() {
                        const name = delItem.modelData ? delItem.modelData.name : ""
                        if (!ParamSelectionModel.isSelected(name)) {
                            ParamSelectionModel.clear()
                            ParamSelectionModel.select(name)
                        }
                        const data = {}
                        data[MimeType.parameters] = ZelQml.stringToByteArray(
                                    JSON.stringify(ParamSelectionModel.list()))
                        return data
                    }
                }

                ParameterDelegateStatic {
                    id: paramDelegate

                    width: delItem.width
                    enabled: !group.parentEditMode
                    showControlStatus: group.showControlStatus
                    fieldWhenEntered: true
                    param: delItem.shown ? delItem.modelData : null
                }
            }
        }
    }
}
