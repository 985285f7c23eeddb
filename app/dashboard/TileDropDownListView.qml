import QtQuick
import QtQuick.Controls
import zel.core
import app.core
import app.dashboard

// A drop-down list tile: a box over the entries of the parameter's enumeration that shows the
// entry of the parameter's value and writes the key of the entry the operator picks. The box
// follows the enumeration, which follows the value without the poll limit, so nothing is
// re-emitted after a write. Picking needs a writable parameter, GUI data that is not
// read-only and the right to operate by hand. Entry texts come from the project's tables and
// are drawn as plain text. A value that no longer comes from its instrument (see
// ParamGuiData.stale) is greyed, and hovering the box tells why and when a value was last read.
Item {
    id: view

    required property TileDropDownList tile
    property DashboardTile container

    readonly property Parameter param: view.tile && view.tile.parameter ? view.tile.parameter
                                                                        : null
    readonly property EnumComponent enumComponent: view.param
                                                   ? view.param.createComponent(
                                                         Parameter.CID_Enum)
                                                   : null
    // Made when missing: it tells whether the value still comes from the device.
    readonly property ParamGuiData guiData: view.param
                                            ? view.param.createComponent(Parameter.CID_Gui)
                                            : null
    readonly property bool stale: view.guiData !== null && view.guiData.stale
    readonly property string staleNote: view.stale ? view.guiData.staleReason : ""
    readonly property bool writable: view.param !== null && view.param.writable
                                     && !(view.guiData !== null && view.guiData.readOnly)
    readonly property bool manualControl: AccountManager.activeRole
                                          ? AccountManager.activeRole.manualControl : false
    readonly property color backgroundColor: TileViewSupport.color(view.tile.color)
    readonly property color textColor: TileViewSupport.color(view.tile.textColor)
    readonly property alias control: box

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    function activate(index) {
        if (view.param && box.enabled && index >= 0)
            view.param.value = box.valueAt(index)
        // The box moved its own index; the enumeration says which entry the value is.
        box.currentIndex = Qt.binding(() => view.enumComponent
                                      ? view.enumComponent.currentModelIndex : -1)
    }

    onSettingsRequested: TileViewSupport.openPropertyEditor(view, qsTr("Drop Down List"))

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    ComboBox {
        id: box

        objectName: "tileComboBox"
        anchors.fill: parent
        padding: 4
        hoverEnabled: true
        enabled: view.writable && view.manualControl
        model: view.enumComponent ? view.enumComponent.keyValueModel : null
        textRole: "value"
        valueRole: "key"
        currentIndex: view.enumComponent ? view.enumComponent.currentModelIndex : -1
        displayText: view.enumComponent ? view.enumComponent.currentValue : ""
        font.bold: true
        palette.buttonText: view.textColor
        // The text first: a tip shown with no text yet keeps none.
        ToolTip.text: view.staleNote
        ToolTip.visible: view.staleNote !== "" && box.hovered

        // Which row of the colour table applies, first match first.
        readonly property string colorState: !box.enabled ? "disabled"
                                           : box.hovered && !box.pressed ? "hover"
                                           : box.pressed ? "pressed"
                                           : ""

        contentItem: Text {
            objectName: "closedText"
            leftPadding: box.mirrored && box.indicator ? box.indicator.width + box.spacing : 0
            rightPadding: !box.mirrored && box.indicator ? box.indicator.width + box.spacing : 0
            text: box.displayText
            textFormat: Text.PlainText
            font: box.font
            color: view.stale ? box.palette.placeholderText : box.palette.buttonText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        background: Rectangle {
            objectName: "comboBackground"
            radius: view.tile.radius
            color: box.colorState === "disabled" ? Qt.darker(view.backgroundColor, 1.5)
                 : box.colorState === "hover" ? Qt.lighter(view.backgroundColor, 1.25)
                 : box.colorState === "pressed" ? Qt.darker(view.backgroundColor, 1.25)
                 : view.backgroundColor

            // The keyboard's place: a frame in the text colour, which reads on the tile's own.
            Rectangle {
                objectName: "focusFrame"
                anchors.fill: parent
                anchors.margins: 2
                visible: box.visualFocus
                color: "transparent"
                border.width: 2
                border.color: view.textColor
                radius: Math.max(0, view.tile.radius - 2)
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

        onActivated: index => view.activate(index)
    }
}
