import QtQuick
import QtQuick.Controls.Fusion.impl
import FusionTweaks
import zel.core
import zel.utils
import app.components
import app.icons

// What a ParameterTextField shows while nobody is at it, drawn with a few plain items: the
// value as its GUI data formats it in the field's frame, the unit, the badge of an active value
// source, greyed while the value is stale and tinted while a controller holds the parameter at
// its setpoint. The field itself (`field`, made with this face as its parent) comes the first
// time the face is entered: hovered, pressed or given keyboard focus, which it then passes on,
// so a panel of hundreds of values makes fields only for those a person goes to. From then on
// the field stands in the face's place. Keep the look in step with ParameterTextField.
Item {
    id: face

    required property Parameter param
    // The parameter's GUI data and whether its field is read only, as the row has them: the
    // row works both out anyway.
    required property ParamGuiData guiData
    required property bool readOnly
    // A ParameterTextField for `param`, made with the face as its parent.
    property Component field
    property int pixelSize: 12
    property Item fieldItem: null

    // The unit and the badge are made only while they show: most faces of a panel have
    // neither, and a panel makes faces by the hundred.
    readonly property bool showsUnit: face.guiData !== null && face.guiData.unit !== ""
    readonly property bool showsBadge: face.param !== null && face.param.valueSource !== null
    property Item unitItem: null
    property Item badgeItem: null

    function makeExtras() {
        // In this order, as the field stacks them: the badge over the unit.
        if (face.showsUnit !== (face.unitItem !== null)) {
            if (face.unitItem) {
                face.unitItem.destroy()
                face.unitItem = null
            } else {
                face.unitItem = unitComponent.createObject(frame)
            }
        }
        if (face.showsBadge !== (face.badgeItem !== null)) {
            if (face.badgeItem) {
                face.badgeItem.destroy()
                face.badgeItem = null
            } else {
                face.badgeItem = badgeComponent.createObject(frame)
            }
        }
    }

    onShowsUnitChanged: face.makeExtras()
    onShowsBadgeChanged: face.makeExtras()
    Component.onCompleted: face.makeExtras()

    // Read only, never created, as the field does.
    readonly property ControllerList controllerList: face.param
                                                     && face.param.componentCount !== 0
                                                     ? face.param.getComponent(
                                                           Parameter.CID_ControllerList)
                                                     : null

    // Makes the field (once) and gives it the keyboard focus for `reason`.
    function enter(reason) {
        if (!face.fieldItem && face.field) {
            const item = face.field.createObject(face)
            if (!item)
                return
            item.anchors.fill = face
            face.fieldItem = item
        }
        if (face.fieldItem && reason !== undefined)
            face.fieldItem.forceActiveFocus(reason)
    }

    implicitWidth: face.fieldItem
                   ? face.fieldItem.implicitWidth
                   : Math.max(valueText.implicitWidth + 8, Math.round(96 * face.pixelSize / 12))
    implicitHeight: face.fieldItem ? face.fieldItem.implicitHeight
                                   : Math.max(24, valueText.implicitHeight + 8)
    // Tab reaches the face as it would the field, until the field is there and has taken the
    // focus over.
    activeFocusOnTab: !face.fieldItem || face.activeFocus
    onActiveFocusChanged: {
        if (face.activeFocus)
            face.enter(Qt.TabFocusReason)
    }

    Component {
        id: unitComponent

        EmbeddedText {
            objectName: "faceUnit"
            anchors.rightMargin: face.badgeItem ? face.badgeItem.width : 4
            text: face.guiData ? face.guiData.displayUnit : ""
            font: ZelQml.familyAndSize(valueText.font,
                                       face.guiData !== null
                                       && face.guiData.displayUnit !== face.guiData.unit)
        }
    }

    Component {
        id: badgeComponent

        TextIcon {
            objectName: "faceBadge"
            text: MaterialSymbols.sync
            font.pixelSize: 14
            color: face.palette.highlight
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: -4
            anchors.rightMargin: -4
        }
    }

    Rectangle {
        id: frame

        objectName: "faceFrame"
        anchors.fill: parent
        visible: !face.fieldItem
        radius: 2
        color: face.controllerList && face.controllerList.controlledAtSetpoint
               ? (PaletteScheme.dark ? "#1E5C59" : "#E0F5F4") : face.palette.base
        border.color: face.readOnly ? face.palette.alternateBase : Fusion.outline(face.palette)

        Rectangle {
            x: 2
            y: 1
            width: parent.width - 4
            height: 1
            color: Fusion.topShadow
        }

        // A label, not a plain text, so that it takes the font the field would inherit.
        Label {
            id: valueText

            objectName: "faceText"
            x: 4
            y: 4
            width: parent.width - 8
            height: parent.height - 8
            clip: valueText.implicitWidth > valueText.width
            // A value wider than the field shows its end, as the field's cursor does.
            horizontalAlignment: valueText.implicitWidth > valueText.width ? Text.AlignRight
                                                                           : Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            text: face.guiData ? face.guiData.display : ""
            textFormat: Text.PlainText
            font.pixelSize: face.pixelSize
            color: face.guiData && face.guiData.stale ? face.palette.placeholderText
                                                      : face.palette.text
        }
    }

    // Entered by the pointer: the field is there before the press, so the press places its
    // cursor as on any field. A press that comes without hover (touch) enters it too.
    MouseArea {
        anchors.fill: parent
        enabled: !face.fieldItem
        hoverEnabled: true
        cursorShape: Qt.IBeamCursor
        // Hover reaches disabled items too; a disabled field would take none.
        onEntered: {
            if (face.enabled)
                face.enter()
        }
        onPressed: mouse => {
            face.enter(Qt.MouseFocusReason)
            const item = face.fieldItem
            if (item)
                item.cursorPosition = item.positionAt(mouse.x, mouse.y)
        }
    }
}
