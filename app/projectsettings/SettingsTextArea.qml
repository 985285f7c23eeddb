import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.core

// A labelled text area over `target`.`property`: the label above, the text below it, taking
// the height it is given. The whole text is written when editing ends; a changed value marks
// the project changed when `modifiesProject` is set.
ColumnLayout {
    id: field

    property QtObject target
    property string property
    property alias label: label.text
    property alias toolTip: label.toolTip
    property bool modifiesProject: true
    property alias text: area.text
    property alias textArea: area

    function storedText() {
        return field.target ? String(field.target[field.property] ?? "") : ""
    }

    function write(text) {
        if (!field.target || field.target[field.property] === text)
            return
        field.target[field.property] = text
        area.text = Qt.binding(field.storedText)
        if (field.modifiesProject)
            ProjectManager.setShouldSave()
    }

    SettingsLabel {
        id: label

        Layout.fillWidth: true
    }

    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        // Text areas on one page share its height equally, whatever their content.
        Layout.preferredHeight: 0
        Layout.minimumHeight: 0

        TextArea {
            id: area

            objectName: "edit"
            text: field.storedText()
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            textFormat: TextEdit.PlainText
            font.family: "monospace"
            onEditingFinished: field.write(area.text)
        }
    }
}
