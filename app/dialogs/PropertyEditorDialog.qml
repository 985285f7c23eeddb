import QtQuick
import FusionTweaks
import app.core
import app.components
import app.dialogs

// The generic property editor of one object in a scrollable dialog, for objects that have no
// editing place of their own. The editor writes each change as it is made, so Close is the only
// button and nothing is undone by it. With `requiredRight` (the name of a role right, e.g.
// "editDashboard") the editor is usable only while the active role has that right.
DialogBase {
    id: root

    required property QtObject target
    property string requiredRight
    readonly property bool mayEdit: root.requiredRight === ""
                                    || AccountManager.activeRole?.[root.requiredRight] === true

    modal: true
    focus: true
    standardButtons: Dialog.Close
    resizable: true

    onClosed: root.destroy()

    FlickableWithScrollBars {
        id: flickable

        objectName: "editorScroll"
        anchors.fill: parent
        clip: true
        implicitWidth: editorLoader.implicitWidth
        implicitHeight: editorLoader.implicitHeight
        contentWidth: editorLoader.width
        contentHeight: editorLoader.height

        Loader {
            id: editorLoader

            objectName: "editorLoader"
            width: flickable.contentItem.width
            // The editor's target is required: it goes in with the creation.
            Component.onCompleted: {
                const url = ZelDialogs.typeUrl("app.propertyeditor", "PropertyEditor")
                if (url !== "")
                    setSource(url, {
                        target: Qt.binding(() => root.target),
                        enabled: Qt.binding(() => root.mayEdit)
                    })
            }
        }
    }
}
