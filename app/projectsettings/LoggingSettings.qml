import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.history
import app.components

// Data logging: the project's default log interval and folder. The installation's log and
// report folders, where configured, override the project's folder; they are shown, read-only,
// with a note. A project's folder that is not used here is said beneath it; where the person
// can take it, a button does, and so does choosing a folder in the field. One alignment group:
// all labels of the page line up.
ColumnLayout {
    AlignmentGroup.mode: AlignmentGroup.Grouped

    SettingsTextField {
        objectName: "defaultLogInterval"
        Layout.fillWidth: true
        target: HistoryManager
        property: "defaultLogInterval"
        numeric: true
        label: qsTr("Default log (CSV) interval [s]")
        toolTip: qsTr("The default can be overriden in the LOG START command.")
    }

    SettingsPathField {
        objectName: "loggingPath"
        Layout.fillWidth: true
        target: HistoryManager
        property: "loggingPath"
        label: qsTr("Default project log & report directory")
        toolTip: qsTr("This path can be overriden by the log directory and report directory set in the system settings.")
        onWritten: HistoryManager.confirmLoggingPath()
    }

    Label {
        objectName: "loggingPathNote"
        visible: HistoryManager.loggingPathNote !== ""
        text: HistoryManager.loggingPathNote
        textFormat: Text.PlainText
        font.italic: true
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Button {
        objectName: "confirmLoggingPath"
        visible: HistoryManager.loggingPathConfirmable
        text: qsTr("Use this folder for this project")
        onClicked: HistoryManager.confirmLoggingPath()
    }

    Label {
        objectName: "logOverrideNote"
        visible: HistoryManager.systemLogDirectory !== ""
        text: qsTr("The project's default logging directory is overridden by system settings.")
        font.italic: true
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    SettingsPathField {
        objectName: "effectiveLogDirectory"
        visible: HistoryManager.systemLogDirectory !== ""
        Layout.fillWidth: true
        target: HistoryManager
        property: "effectiveLogDirectory"
        readOnly: true
        modifiesProject: false
        label: qsTr("Log directory")
    }

    Label {
        objectName: "reportOverrideNote"
        visible: HistoryManager.systemReportDirectory !== ""
        text: qsTr("The project's default report directory is overridden by system settings.")
        font.italic: true
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    SettingsPathField {
        objectName: "effectiveReportDirectory"
        visible: HistoryManager.systemReportDirectory !== ""
        Layout.fillWidth: true
        target: HistoryManager
        property: "effectiveReportDirectory"
        readOnly: true
        modifiesProject: false
        label: qsTr("Report directory")
    }

    Item {
        Layout.fillHeight: true
    }
}
