import QtQuick
import QtQml.Models
import QtQuick.Controls.Fusion
import QtQuick.Controls.Fusion.impl
import zel.core
import zel.utils
import app.core

// The menu in which the operator picks what drives one parameter and switches the controllers
// it takes part in. Made by the loader `valueSourceLoader` of the row that opens it and thrown
// away as it hides, so every opening shows the state of that moment. The value sources follow
// the parameter while the menu is open; the two controller lists are taken when it is made.
// Names come from projects, so every text is escaped before it is drawn as styled text.
Menu {
    id: menuRoot

    required property Parameter param
    readonly property var valueSources: menuRoot.param ? menuRoot.param.valueSources : []
    // Read once: the call has no notifier, so only a new `param` takes the lists again.
    readonly property var inputs: menuRoot.param ? Context.findController(menuRoot.param, null,
                                                                          null)
                                                 : []
    readonly property var setpoints: menuRoot.param ? Context.findController(null, null,
                                                                             menuRoot.param)
                                                    : []
    readonly property bool manualControl: AccountManager.activeRole.manualControl

    width: 400

    function escaped(text) {
        return String(text ?? "").replace(/&/g, "&amp;").replace(/</g, "&lt;")
                                 .replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    // The parameter's name, bold in its display colour when it has one; the GUI data is only
    // looked up, never made. Empty for no parameter.
    function htmlParamName(p) {
        if (!p)
            return ""
        const gui = p.getComponent(Parameter.CID_Gui)
        if (gui && gui.color.valid)
            return "<b><font color=\"" + String(gui.color) + "\">" + menuRoot.escaped(p.name)
                    + "</font></b>"
        return menuRoot.escaped(p.name)
    }

    // Input at setpoint, arrow, output; empty while one of the three is unset.
    function htmlControlName(c) {
        if (!c || !c.input || !c.setpoint || !c.output)
            return ""
        return menuRoot.htmlParamName(c.input) + "@" + menuRoot.htmlParamName(c.setpoint)
                + "\u2192" + menuRoot.htmlParamName(c.output)
    }

    function sourceText(source) {
        switch (ZelQml.objectClassName(source)) {
        case "zel::Binding":
            return menuRoot.escaped(source.expression)
        case "zel::Controller":
            return menuRoot.htmlControlName(source)
        case "zel::TimerComponent":
            return "Timer"
        default:
            return ""
        }
    }

    // Operating loses its right while the menu is open: the menu goes.
    onManualControlChanged: {
        if (!menuRoot.manualControl)
            menuRoot.close()
    }

    onAboutToHide: {
        if (typeof valueSourceLoader !== "undefined")
            valueSourceLoader.active = false
    }

    component Heading: MenuItem {
        enabled: false
        height: visible ? implicitHeight : 0
    }

    // A menu entry whose text is styled text (bold, coloured names).
    component StyledItem: MenuItem {
        id: item

        checkable: true
        enabled: menuRoot.manualControl

        contentItem: Text {
            readonly property real indicatorPadding: item.checkable && item.indicator
                                                     ? item.indicator.width + item.spacing : 0

            leftPadding: !item.mirrored ? indicatorPadding : 0
            rightPadding: item.mirrored ? indicatorPadding : 0
            text: item.text
            textFormat: Text.StyledText
            font: item.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: item.down || item.highlighted ? Fusion.highlightedText(item.palette)
                                                 : item.palette.text
            opacity: item.enabled ? 1 : 0.5
        }
    }

    component ControllerItem: StyledItem {
        required property Controller modelData

        checked: modelData !== null && modelData.state !== Controller.Idle
        text: menuRoot.htmlControlName(modelData)
        onTriggered: {
            if (modelData)
                modelData.state = checked ? Controller.Setpoint : Controller.Idle
            checked = Qt.binding(() => modelData !== null && modelData.state !== Controller.Idle)
        }
    }

    Heading {
        objectName: "outputHeading"
        text: qsTr("Output of...")
        visible: menuRoot.valueSources.length > 0
    }

    // Live: a menu places items that a repeater makes later at its end, so these go in by
    // index, right under their heading.
    Instantiator {
        model: menuRoot.valueSources

        delegate: StyledItem {
            required property QtObject modelData

            objectName: "valueSourceItem"
            checked: menuRoot.param !== null && menuRoot.param.valueSource === modelData
            text: menuRoot.sourceText(modelData)
            onTriggered: {
                if (menuRoot.param)
                    menuRoot.param.valueSource = checked ? modelData : null
                checked = Qt.binding(() => menuRoot.param !== null
                                           && menuRoot.param.valueSource === modelData)
            }
        }

        onObjectAdded: (index, object) => menuRoot.insertItem(1 + index, object)
        onObjectRemoved: (index, object) => {
            for (let i = 0; i < menuRoot.count; ++i) {
                if (menuRoot.itemAt(i) === object) {
                    menuRoot.takeItem(i)
                    break
                }
            }
        }
    }

    Heading {
        objectName: "setpointHeading"
        text: qsTr("Setpoint for...")
        visible: menuRoot.setpoints.length > 0
    }

    Repeater {
        model: menuRoot.setpoints

        ControllerItem {
            objectName: "setpointItem"
        }
    }

    Heading {
        objectName: "inputHeading"
        text: qsTr("Input for...")
        visible: menuRoot.inputs.length > 0
    }

    Repeater {
        model: menuRoot.inputs

        ControllerItem {
            objectName: "inputItem"
        }
    }
}
