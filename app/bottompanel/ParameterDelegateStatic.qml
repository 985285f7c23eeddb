import QtQuick
import QtQuick.Layouts

// One parameter as a row of the parameter panel: its name in its colour (a click opens its
// properties), the description under it, the control-status button that names what drives the
// parameter and opens the control menu, and the control that writes the value: a switch for a
// boolean, a list for an enumeration, the text field otherwise. The pieces are made only while
// they are shown. Texts that come from the project are drawn as plain text, or escaped where
// they go into styled text.
RowLayout {
    id: root

    property alias showControlStatus: core.showControlStatus
    property alias showDescription: core.showDescription
    property alias allowEditing: core.allowEditing
    property alias fontPixelSize: core.fontPixelSize
    property alias fontPixelSizeSmall: core.fontPixelSizeSmall
    property alias controlWidth: core.controlWidth
    property color textColor: root.palette.text
    property alias colorLabels: core.colorLabels
    property alias acceptOnFocusLoss: core.acceptOnFocusLoss
    property alias param: core.param
    property alias fieldWhenEntered: core.fieldWhenEntered

    property alias guiData: core.guiData
    property alias enumComponent: core.enumComponent
    property alias hasDescription: core.hasDescription
    property alias writable: core.writable
    property alias controlStatusText: core.controlStatusText
    property alias writeNote: core.writeNote
    property alias staleNote: core.staleNote
    property alias controlNote: core.controlNote

    signal accepted()

    function writeValue(val, control) {
        core.writeValue(val, control)
    }

    function openProperties(parent) {
        core.openProperties(parent)
    }

    enabled: root.param !== null
    spacing: 0

    component DescLabel: ParameterDescLabel {
        row: core
    }

    component NameLabel: ParameterNameLabel {
        row: core
    }

    component PidLoader: ParameterStatusLoader {
        row: core
    }

    component ControlLoader: Loader {
        objectName: "controlLoader"
        sourceComponent: core.controlComponent
    }

    ParameterRowCore {
        id: core

        textColor: root.textColor
        onAccepted: root.accepted()
    }

    Component {
        id: descLabel

        DescLabel {}
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.margins: 1
        spacing: 0

        NameLabel {
            Layout.fillWidth: true

            MouseArea {
                id: mouseArea

                objectName: "nameMouseArea"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.openProperties(mouseArea)
            }
        }

        Loader {
            objectName: "descLoader"
            Layout.fillWidth: true
            active: root.showDescription && root.hasDescription
            visible: active
            sourceComponent: root.showDescription ? descLabel : null
        }
    }

    PidLoader {}

    ControlLoader {
        id: ctrlLoader

        Layout.preferredWidth: ctrlLoader.item ? ctrlLoader.item.implicitWidth : -1
        Layout.maximumWidth: 2 * root.controlWidth
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        Layout.margins: 1
    }
}
