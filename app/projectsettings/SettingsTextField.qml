import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.core

// A labelled one-line field over `target`.`property`, written when editing ends. With `numeric`
// only a finite number is written; anything else is refused with a warning and the field shows
// the stored value again. A write of a changed value marks the project changed when
// `modifiesProject` is set.
// The label and the field are placed by hand: a row layout in Qt 6.4 can miss a later change
// of the label column's width.
Item {
    id: field

    property QtObject target
    property string property
    property alias label: label.text
    property alias toolTip: label.toolTip
    property bool numeric: false
    property bool modifiesProject: true
    property alias text: edit.text

    function storedText() {
        return field.target ? String(field.target[field.property]) : ""
    }

    function write(text) {
        if (!field.target)
            return
        let value = text
        if (field.numeric) {
            value = Number(text.trim())
            if (text.trim() === "" || !isFinite(value)) {
                console.warn("Input is not a number:", text)
                edit.text = Qt.binding(field.storedText)
                return
            }
        }
        if (field.target[field.property] === value)
            return
        field.target[field.property] = value
        edit.text = Qt.binding(field.storedText)
        if (field.modifiesProject)
            ProjectManager.setShouldSave()
    }

    implicitWidth: label.implicitWidth + 6 + edit.implicitWidth
    implicitHeight: Math.max(label.implicitHeight, edit.implicitHeight)

    SettingsLabel {
        id: label

        width: label.implicitWidth
        anchors.verticalCenter: parent.verticalCenter
    }

    TextField {
        id: edit

        objectName: "edit"
        x: label.width + 6
        width: Math.max(40, field.width - edit.x)
        anchors.verticalCenter: parent.verticalCenter
        text: field.storedText()
        selectByMouse: true
        onEditingFinished: field.write(edit.text)
    }
}
