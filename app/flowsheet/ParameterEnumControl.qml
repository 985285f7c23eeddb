import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.core
import app.flowsheet

// The choice row of control mode for a parameter with an enumeration: a flat combo box over
// its entries, showing the entry of the polled key (none for a key without an entry). A chosen
// entry's key is written at once under direct control, else kept until the flowsheet's Apply.
// Entry texts come from the project's tables and are drawn as plain text. A stale value is
// greyed, and hovering the box tells why, as it tells why a write did not reach the device.
Rectangle {
    id: control

    required property Parameter param
    required property SymbolLabel symbolLabel
    property bool edited: false
    property var editedValue: undefined

    readonly property ParamGuiData guiData: control.param
                                            ? control.param.createComponent(Parameter.CID_Gui)
                                            : null
    // Fetched again when a component comes or goes; never created here.
    readonly property EnumComponent enumComp: control.param && control.param.componentCount !== 0
                                              ? control.param.getComponent(Parameter.CID_Enum)
                                              : null
    readonly property bool stale: control.guiData !== null && control.guiData.stale
    // Why the last write did not reach the device, and why the value may no longer be the
    // instrument's; empty while neither holds.
    readonly property string note: {
        const error = control.param ? control.param.writeError : ""
        const notes = [error === "" ? "" : error.charAt(0).toUpperCase() + error.slice(1),
                       control.stale ? control.guiData.staleReason : ""]
        return notes.filter(note => note !== "").join("\n")
    }

    // Direct control is read at the moment of the input.
    function input(key) {
        if (FlowSheet.directControl) {
            control.write(key)
            control.edited = false
        } else {
            control.edited = true
            control.editedValue = key
        }
    }

    // A refused write leaves the box on the instrument's entry; it says why at once.
    function write(key) {
        control.param.value = key
        if (control.param.writeError === "")
            return
        // The box shows the instrument's entry again.
        control.param.pollChanged()
        box.ToolTip.show(control.note, 5000)
    }

    color: control.palette.base
    border.width: 1
    border.color: control.edited ? "orange" : control.palette.highlight
    radius: 4
    implicitWidth: box.implicitWidth + 2
    implicitHeight: 16

    ComboBox {
        id: box

        objectName: "comboBox"
        anchors.fill: parent
        anchors.leftMargin: 2
        anchors.rightMargin: 0
        anchors.topMargin: -2
        anchors.bottomMargin: -2
        padding: 0
        flat: true
        model: control.enumComp ? control.enumComp.keyValueModel : null
        textRole: "value"
        valueRole: "key"
        font.italic: control.edited
        hoverEnabled: true
        ToolTip.visible: box.hovered && control.note !== ""
        ToolTip.text: control.note

        contentItem: RowLayout {
            spacing: 2

            ParameterLabel {
                objectName: "caption"
                param: control.param
                symbolLabel: control.symbolLabel
            }

            Label {
                objectName: "value"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                renderType: Text.QtRendering
                textFormat: Text.PlainText
                font.italic: control.edited
                text: box.displayText
                color: control.stale && !control.edited ? control.palette.placeholderText
                       : control.param && control.guiData && control.guiData.color.valid
                       ? control.guiData.color : control.palette.text
            }
        }

        delegate: ItemDelegate {
            id: entry

            required property int index
            required property var value

            width: box.width
            highlighted: box.highlightedIndex === entry.index
            text: entry.value === undefined || entry.value === null ? "" : String(entry.value)

            contentItem: Text {
                text: entry.text
                textFormat: Text.PlainText
                font: entry.font
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }

        // Bound only once the box is complete, so that the model is there to look keys up in;
        // the entries arrive from the table later, so their number counts as well.
        Component.onCompleted: {
            box.currentIndex = Qt.binding(() => box.count >= 0 && control.enumComp
                                          ? control.enumComp.indexOfKey(
                                                control.edited ? control.editedValue
                                                               : control.param.poll)
                                          : -1)
        }
        onActivated: index => control.input(box.valueAt(index))

        Connections {
            target: FlowSheet
            enabled: control.edited

            function onControlModeApply() {
                if (control.param)
                    control.write(control.editedValue)
                control.edited = false
            }
        }
    }
}
