import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import QtQuick.Controls.Fusion.impl
import FusionTweaks as Tweaks
import zel.core
import zel.utils
import app.components
import app.core
import app.dialogs
import app.systemstate

// One parameter as a form element in one of three layouts, made as this loader's single item:
// 1 the value control alone (dialogs, property editor), 2 the stacked row of the parameter
// panel (name and description, control-status button, control), 3 one label and the control
// (dashboard tiles). Any other `layout` leaves it empty. The building blocks are those of
// ParameterDelegateStatic; the delegate is never disabled, and without a parameter its name
// label is empty. Texts that come from the project are drawn as plain text, or escaped where
// they go into styled text.
Loader {
    id: root

    property int layout: 2
    property bool showName: true
    property bool showControlStatus: false
    property bool showDescription: true
    property bool allowEditing: AccountManager.activeRole.manualControl
    property int fontPixelSize: 12
    property int fontPixelSizeSmall: Math.trunc(root.fontPixelSize * 10 / 12)
    property int controlWidth: root.fontPixelSize * 8
    property color textColor: root.palette.text
    property bool colorLabels: true
    property bool acceptOnFocusLoss: false
    property Parameter param: null

    readonly property ParamGuiData guiData: root.param
                                            ? root.param.createComponent(Parameter.CID_Gui)
                                            : null
    // componentCount first: an enumeration attached later runs the lookup again.
    readonly property EnumComponent enumComponent: root.param && root.param.componentCount !== 0
                                                   ? root.param.getComponent(Parameter.CID_Enum)
                                                   : null
    readonly property bool hasDescription: root.guiData !== null
                                           && root.guiData.description !== ""
    readonly property bool writable: root.param !== null
                                     && root.guiData !== null
                                     && root.param.writable
                                     && !root.guiData.readOnly
                                     && root.allowEditing
                                     && !(SystemStateProvider.automatic
                                          && root.guiData.readOnlyInAutoMode)

    // The control for the kind of the value; the same component keeps the loaded control.
    readonly property Component controlComponent: !root.param
                                                  ? null
                                                  : typeof root.param.poll === "boolean"
                                                    ? switchComponent
                                                    : root.enumComponent
                                                      ? enumFieldComponent
                                                      : textFieldComponent

    // "f(x)" per binding, "time" for the timer (the driving one bold), then the controller
    // roles, joined by commas.
    readonly property string controlStatusText: {
        const p = root.param
        if (!p)
            return ""
        const entries = []
        const sources = p.valueSources
        const current = p.valueSource
        for (let i = 0; i < sources.length; ++i) {
            const className = ZelQml.objectClassName(sources[i])
            let entry = className === "zel::Binding" ? "f(x)"
                                                     : className === "zel::TimerComponent"
                                                       ? "time" : ""
            if (entry === "")
                continue
            entries.push(sources[i] === current ? "<b>" + entry + "</b>" : entry)
        }
        const list = p.optionalControllerList
        if (list) {
            const states = list.stateString
            for (let i = 0; i < states.length; ++i)
                entries.push(states[i])
        }
        return entries.join(",")
    }

    // Why the last write, typed or stored at load, did not reach the device; empty once a write
    // has gone.
    readonly property string writeNote: {
        const error = root.param ? root.param.writeError : ""
        return error === "" ? "" : error.charAt(0).toUpperCase() + error.slice(1)
    }
    // Why the value may no longer be the instrument's (see ParamGuiData.stale); empty while it is.
    readonly property string staleNote: root.guiData && root.guiData.stale
                                        ? root.guiData.staleReason : ""
    // What hovering the value control tells: the two notes above, else the parameter's name.
    readonly property string controlNote: {
        const notes = [root.writeNote, root.staleNote].filter(note => note !== "")
        return notes.length > 0 ? notes.join("\n") : root.param ? root.param.name : ""
    }

    signal accepted()

    function writeValue(val, control) {
        if (!root.param)
            return
        root.param.value = val
        // Every control bound to `poll` reads it again, so a write that was not taken over
        // shows the actual value at once.
        root.param.pollChanged()
        root.sayIfRefused(control)
        root.accepted()
    }

    // A write the parameter refused (its device not connected) leaves the control showing the
    // instrument's value; the control says why at once, as a typed field does below itself.
    function sayIfRefused(control) {
        if (control && root.writeNote !== "")
            control.ToolTip.show(root.controlNote, 5000)
    }

    function escaped(text) {
        return String(text ?? "").replace(/&/g, "&amp;").replace(/</g, "&lt;")
                                 .replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    function openProperties(parent) {
        if (root.param)
            ZelDialogs.showParameterPropertiesDialog(parent, root.param)
    }

    sourceComponent: root.layout === 1 ? editLayout
                                       : root.layout === 2 ? stackedLayout
                                                           : root.layout === 3 ? horizontalLayout
                                                                               : null

    component DescLabel: Tweaks.Label {
        objectName: "descLabel"
        visible: root.showDescription && text !== ""
        // A font below one pixel does not exist; such a row draws its description at one.
        font.pixelSize: Math.max(1, root.fontPixelSizeSmall)
        font.italic: true
        text: root.guiData ? root.guiData.description : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: root.textColor
    }

    component NameLabel: Tweaks.Label {
        objectName: "nameLabel"
        font.pixelSize: root.fontPixelSize
        text: root.param ? root.param.name : ""
        textFormat: Text.PlainText
        color: root.guiData && root.guiData.color.valid ? root.guiData.color
                                                        : root.palette.buttonText
        elide: Text.ElideRight
        padding: 1
        background: Rectangle {
            color: root.palette.base
            radius: 4
        }
    }

    component PidButton: ToolButton {
        id: controlButton

        objectName: "controlStatusButton"
        text: root.controlStatusText
        visible: root.showControlStatus && text !== ""
        contentItem: Text {
            text: controlButton.text
            textFormat: Text.StyledText
            font: controlButton.font
            color: controlButton.palette.buttonText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: {
            valueSourceLoader.active = true
            if (valueSourceLoader.item)
                valueSourceLoader.item.popup(controlButton)
        }

        Loader {
            id: valueSourceLoader

            objectName: "valueSourceLoader"
            active: false
            sourceComponent: ParameterControlMenu {
                param: root.param
            }
        }
    }

    component PidLoader: Loader {
        objectName: "pidLoader"
        active: root.showControlStatus
        visible: active
        sourceComponent: Component {
            PidButton {}
        }
    }

    component ControlLoader: Loader {
        objectName: "controlLoader"
        sourceComponent: root.controlComponent
    }

    component NameLoader: Loader {
        objectName: "nameLoader"
        active: root.showName
        visible: active
        sourceComponent: root.showName ? nameLabel : null
    }

    component DescLoader: Loader {
        objectName: "descLoader"
        active: root.showDescription && root.hasDescription
        visible: active
        sourceComponent: root.showDescription ? descLabel : null
    }

    Component {
        id: nameLabel

        NameLabel {
            MouseArea {
                id: mouseArea

                objectName: "nameMouseArea"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.openProperties(mouseArea)
            }
        }
    }

    Component {
        id: descLabel

        DescLabel {}
    }

    Component {
        id: textFieldComponent

        ParameterTextField {
            id: textField

            objectName: "textField"
            font.pixelSize: root.fontPixelSize
            // An editing row has room for a long value (twelve digits and a unit): it widens
            // rather than cutting it.
            width: root.layout === 1 ? Math.max(root.controlWidth, implicitWidth)
                                     : root.controlWidth
            focus: true
            param: root.param
            readOnly: !root.writable
            acceptOnFocusLoss: root.acceptOnFocusLoss
            // Hovering tells why a write did not go or the value is greyed, on every platform.
            hoverEnabled: true
            ToolTip.visible: textField.hovered && root.param !== null
            ToolTip.text: root.controlNote
        }
    }

    Component {
        id: enumFieldComponent

        Item {
            objectName: "enumField"
            width: root.controlWidth
            implicitWidth: control.implicitWidth
            implicitHeight: control.implicitHeight

            ComboBox {
                id: control

                objectName: "enumCombo"
                font.pixelSize: root.fontPixelSize
                width: control.popup.visible ? control.implicitWidth : parent.width
                focus: true
                model: root.enumComponent ? root.enumComponent.keyValueModel : null
                currentIndex: root.enumComponent ? root.enumComponent.currentModelIndex : -1
                implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
                enabled: root.writable
                // Greyed as a stale text field is.
                opacity: root.staleNote !== "" ? 0.5 : 1
                valueRole: "key"
                textRole: root.enumComponent
                          && root.enumComponent.keyField === root.enumComponent.valueField
                          ? "value" : "keyValue"
                // Hovering tells why a write did not go or the value is greyed, on every platform.
                hoverEnabled: true
                ToolTip.visible: control.hovered && root.param !== null
                ToolTip.text: root.controlNote
                // Entry texts come from tables of the project: plain text only.
                delegate: MenuItem {
                    id: entry

                    required property int index
                    required property var model

                    width: ListView.view ? ListView.view.width : implicitWidth
                    text: entry.model[control.textRole] ?? ""
                    font: control.font
                    highlighted: control.highlightedIndex === entry.index
                    hoverEnabled: control.hoverEnabled
                    contentItem: Text {
                        text: entry.text
                        textFormat: Text.PlainText
                        font: entry.font
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        color: entry.highlighted ? Fusion.highlightedText(entry.palette)
                                                 : entry.palette.text
                    }
                }
                onActivated: index => {
                    if (!root.param)
                        return
                    root.param.value = control.valueAt(index)
                    // The choice shows what the parameter holds, also after a refused write.
                    control.currentIndex = Qt.binding(() => root.enumComponent
                                                      ? root.enumComponent.currentModelIndex : -1)
                    root.sayIfRefused(control)
                }
            }
        }
    }

    Component {
        id: switchComponent

        Switch {
            id: toggle

            objectName: "switch"
            font.pixelSize: root.fontPixelSize
            checked: root.param !== null && root.param.poll === true
            enabled: root.writable
            // Greyed as a stale text field is.
            opacity: root.staleNote !== "" ? 0.5 : 1
            // Hovering tells why a write did not go or the value is greyed, on every platform.
            hoverEnabled: true
            ToolTip.visible: toggle.hovered && root.param !== null
            ToolTip.text: root.controlNote
            onToggled: root.writeValue(toggle.checked, toggle)
        }
    }

    Component {
        id: editLayout

        ControlLoader {}
    }

    Component {
        id: stackedLayout

        RowLayout {
            objectName: "stackedLayout"
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 1
                spacing: 0

                NameLoader {
                    Layout.fillWidth: true
                }

                DescLoader {
                    Layout.fillWidth: true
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
    }

    Component {
        id: horizontalLayout

        RowLayout {
            id: horizontalRow

            objectName: "horizontalLayout"
            spacing: 2

            Tweaks.Label {
                id: label

                // The name in its display colour while `colorLabels` is on; the GUI data is
                // only looked up, never made.
                function htmlParamName(p) {
                    const gui = p.getComponent(Parameter.CID_Gui)
                    if (gui && gui.color.valid && root.colorLabels)
                        return "<font color=\"" + String(gui.color) + "\">"
                                + root.escaped(p.name) + "</font>"
                    return root.escaped(p.name)
                }

                readonly property bool elided: label.width < label.implicitWidth

                objectName: "horizontalLabel"
                Layout.fillWidth: true
                font.pixelSize: root.fontPixelSize
                color: root.textColor
                elide: Text.ElideRight
                // Styled text over escaped pieces: the markup is ours alone, and nothing is
                // fetched.
                textFormat: Text.StyledText
                visible: label.text !== ""
                text: {
                    const p = root.param
                    if (!p)
                        return ""
                    // Read for the binding: colour and description changes reach the label.
                    const gui = root.guiData
                    if (root.showDescription && root.showName) {
                        return root.hasDescription
                                ? "<p>" + root.escaped(gui.description) + " ("
                                  + label.htmlParamName(p) + ")"
                                : root.escaped(p.name)
                    }
                    if (root.showName)
                        return label.htmlParamName(p)
                    if (root.showDescription)
                        return gui ? root.escaped(gui.description) : ""
                    return ""
                }

                MouseArea {
                    id: hh

                    objectName: "labelMouseArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (AccountManager.activeRole.editDashboard)
                            root.openProperties(hh)
                    }
                }

                Tweaks.ToolTip {
                    objectName: "labelToolTip"
                    text: label.text
                    visible: hh.containsMouse && label.elided
                }
            }

            ControlLoader {
                id: ctrlLoader

                readonly property bool fills: !root.showName && !root.showDescription

                Layout.fillWidth: ctrlLoader.fills
                // Its natural width while the row has it, the row's width in a narrower one:
                // the caption gives way first, and the control never runs past the tile's edge.
                Layout.preferredWidth: ctrlLoader.item
                                       ? Math.min(ctrlLoader.item.implicitWidth,
                                                  Math.max(0, horizontalRow.width))
                                       : -1
                Layout.maximumWidth: ctrlLoader.fills ? Number.POSITIVE_INFINITY
                                                      : 2 * root.controlWidth
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            }
        }
    }
}
