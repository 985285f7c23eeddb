import QtQuick
import QtQuick.Controls
import zel.core
import app.core
import app.dashboard

// A switch tile: one switch filling the tile that shows whether the parameter's polled value is
// true and writes true or false when the operator flips it. Operating the plant from a tile
// needs the right to operate by hand, a writable parameter and GUI data that is not read-only.
// After each write the view re-reads the parameter, so a write that does not show at once (the
// value was already held, a peer forwards it, the poll refresh waits) puts the switch back to
// what the parameter holds until the new value arrives. A value that no longer comes from its
// instrument (see ParamGuiData.stale) is greyed, and hovering the switch tells why and when a
// value was last read.
Item {
    id: view

    required property TileSwitch tile
    property DashboardTile container

    readonly property Parameter param: view.tile && view.tile.parameter ? view.tile.parameter
                                                                        : null
    readonly property ParamGuiData guiData: view.param
                                            ? view.param.createComponent(Parameter.CID_Gui)
                                            : null
    readonly property bool writable: view.param !== null && view.param.writable
                                     && !(view.guiData !== null && view.guiData.readOnly)
    readonly property bool manualControl: AccountManager.activeRole
                                          ? AccountManager.activeRole.manualControl : false
    // Reading `poll` enlists the parameter with its device's poller. JavaScript truthiness: the
    // text "0" is on, the number 0, NaN, the empty text and no value are off.
    readonly property bool switchedOn: view.param !== null && !!view.param.poll
    readonly property string label: {
        if (!view.tile || !view.param)
            return ""
        const description = view.guiData ? view.guiData.description : ""
        if (view.tile.showName && view.tile.showDescription && description !== "")
            return description + " (" + view.param.name + ")"
        if (view.tile.showName)
            return view.param.name
        if (view.tile.showDescription)
            return description
        return ""
    }
    readonly property bool stale: view.guiData !== null && view.guiData.stale
    readonly property string staleNote: view.stale ? view.guiData.staleReason : ""
    readonly property alias control: control

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    function toggle(state) {
        if (!view.param || !control.enabled)
            return
        view.param.value = state
        view.param.pollChanged()
        // The toggle took the switch's own state off the parameter; bind it back.
        control.checked = Qt.binding(() => view.switchedOn)
    }

    onSettingsRequested: TileViewSupport.openPropertyEditor(view, qsTr("Switch"))

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    Switch {
        id: control

        objectName: "tileSwitch"
        anchors.fill: parent
        enabled: view.writable && view.manualControl
        checked: view.switchedOn
        text: view.label
        // Hovering tells why the value is greyed, on every platform.
        hoverEnabled: true
        // The text first: a tip shown with no text yet keeps none.
        ToolTip.text: view.staleNote
        ToolTip.visible: view.staleNote !== "" && control.hovered

        // The parameter's name and description come from the project: never markup.
        contentItem: Text {
            objectName: "switchLabel"
            leftPadding: control.indicator && !control.mirrored
                         ? control.indicator.width + control.spacing : 0
            rightPadding: control.indicator && control.mirrored
                          ? control.indicator.width + control.spacing : 0
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: view.stale ? control.palette.placeholderText : control.palette.windowText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        onToggled: view.toggle(control.checked)

        // The position of the switch is the value: it fades with it.
        Binding {
            target: control.indicator
            property: "opacity"
            value: view.stale ? 0.5 : 1
        }
    }
}
