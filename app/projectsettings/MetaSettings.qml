import QtQuick
import QtQuick.Layouts
import app.core
import app.components

// Project data: the project's version and its description.
ColumnLayout {
    AlignmentGroup.mode: AlignmentGroup.Grouped

    SettingsTextField {
        objectName: "projectVersion"
        Layout.fillWidth: true
        target: Project
        property: "projectVersion"
        label: qsTr("Project Version")
    }

    SettingsTextArea {
        objectName: "description"
        Layout.fillWidth: true
        Layout.fillHeight: true
        target: Project
        property: "description"
        label: qsTr("Description")
    }
}
