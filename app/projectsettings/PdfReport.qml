import QtQuick
import QtQuick.Layouts
import zel.history

// The style sheet of PDF reports: the layout of the history manager's report.
ColumnLayout {
    SettingsTextArea {
        objectName: "styleSheet"
        Layout.fillWidth: true
        Layout.fillHeight: true
        target: HistoryManager.report ? HistoryManager.report.layout : null
        property: "styleSheet"
        label: qsTr("Style Sheet")
    }
}
