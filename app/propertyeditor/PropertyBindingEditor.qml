import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.dialogs
import app.icons
import zel.core

// Beside a property's own control: whether the property is automated, by an expression
// binding ("←" and the expression, edited in place) or by a mirrored parameter ("↔" and its
// name, a click opens its properties), and the button to the automation dialog that chooses
// the kind. Only objects that keep a binding list offer automation, and only to a role that
// may configure hardware; otherwise the component takes no room. What it shows is read from
// the target's list, so two editors of one property follow each other.
Loader {
    id: root

    required property string property
    required property QtObject target
    // Handed in by every editor; automation does not depend on them.
    property var hints
    readonly property PropertyBindingList bindingList: root.target
                                                       ? PropertyBindingHelper.list(root.target)
                                                       : null

    active: root.bindingList !== null
            && (AccountManager.activeRole?.hardwareConfiguration ?? false)
    visible: root.active

    sourceComponent: RowLayout {
        id: row

        objectName: "propertyBindingRow"

        readonly property QtObject binding: {
            const list = root.bindingList
            // The counter makes the lookup run again after every change of the list.
            return list ? list.get(root.property, list.updateCounter) : null
        }
        readonly property bool isBinding: row.binding instanceof PropertyBinding
        readonly property bool isParameter: row.binding instanceof Parameter

        spacing: 4

        Label {
            objectName: "propertyBindingArrow"
            visible: row.isBinding || row.isParameter
            text: row.isBinding ? "←" : "↔"
        }

        ExpressionEditor {
            objectName: "propertyBindingExpression"
            visible: row.isBinding
            expression: row.isBinding ? row.binding.expression : ""
            preferredContentWidth: 150
            onExpressionEdited: {
                if (row.isBinding)
                    row.binding.expression = expression
            }
        }

        Label {
            id: parameterName

            objectName: "propertyBindingParameter"
            visible: row.isParameter
            text: row.isParameter ? (row.binding.name !== "" ? row.binding.name : "(param)") : ""
            textFormat: Text.PlainText
            color: parameterArea.containsMouse ? palette.highlight : palette.windowText

            MouseArea {
                id: parameterArea

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: ZelDialogs.showParameterPropertiesDialog(parameterArea, row.binding)
            }
        }

        IconFlatButton {
            objectName: "propertyBindingButton"
            text: MaterialSymbols.calculate
            pixelSize: 20
            highlighted: row.binding !== null
            onClicked: ZelDialogs.customDialogHelper(root, "app.dialogs", "ObjectPropertySettings",
                                                     { target: root.target,
                                                       property: root.property })
        }
    }
}
