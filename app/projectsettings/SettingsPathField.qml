import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.utils
import app.core
import app.dialogs

// A labelled folder field over `target`.`property`: "Select..." (only when writable) chooses
// the folder in the platform's folder dialog, "Explore..." (while the folder exists) opens it
// in the desktop's file manager. A changed value marks the project changed when
// `modifiesProject` is set; `written` tells that the person gave the folder.
// The label is placed by hand: a row layout in Qt 6.4 can miss a later change of the label
// column's width.
Item {
    id: field

    property QtObject target
    property string property
    property alias label: label.text
    property alias toolTip: label.toolTip
    property bool readOnly: false
    property bool modifiesProject: true
    readonly property string path: field.target ? String(field.target[field.property] ?? "") : ""

    signal written(string path)

    function write(path) {
        if (!field.target || field.readOnly || field.target[field.property] === path)
            return
        field.target[field.property] = path
        edit.text = Qt.binding(() => field.path)
        if (field.modifiesProject)
            ProjectManager.setShouldSave()
        field.written(path)
    }

    implicitWidth: label.implicitWidth + 6 + row.implicitWidth
    implicitHeight: Math.max(label.implicitHeight, row.implicitHeight)

    SettingsLabel {
        id: label

        width: label.implicitWidth
        anchors.verticalCenter: parent.verticalCenter
    }

    RowLayout {
        id: row

        x: label.width + 6
        width: Math.max(0, field.width - row.x)
        anchors.verticalCenter: parent.verticalCenter

        TextField {
            id: edit

            objectName: "edit"
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            Layout.minimumWidth: 40
            text: field.path
            readOnly: field.readOnly
            selectByMouse: true
            onEditingFinished: field.write(edit.text)
        }

        Button {
            objectName: "select"
            text: qsTr("Select...")
            visible: !field.readOnly
            onClicked: ZelDialogs.showFolderDialog(field, {
                currentFolder: File.pathToUrl(field.path)
            }, dialog => field.write(File.urlToPath(dialog.selectedFolder)))
        }

        Button {
            objectName: "explore"
            text: qsTr("Explore...")
            enabled: field.path !== "" && File.dirExists(field.path)
            onClicked: Qt.openUrlExternally(File.pathToUrl(field.path))
        }
    }
}
