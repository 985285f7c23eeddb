import QtQuick
import QtQuick.Controls.Fusion

// The control-status button, made only while the row shows control status: it names what
// drives the parameter (bindings, the timer, the roles it has in controllers, the active one
// bold) and opens the parameter control menu, a new one on every click, which is destroyed
// again as it hides.
Loader {
    id: loader

    required property ParameterRowCore row

    objectName: "pidLoader"
    active: loader.row.showControlStatus
    visible: active
    sourceComponent: Component {
        ToolButton {
            id: controlButton

            objectName: "controlStatusButton"
            text: loader.row.controlStatusText
            visible: loader.row.showControlStatus && text !== ""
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
                    param: loader.row.param
                }
            }
        }
    }
}
