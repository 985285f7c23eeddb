import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.dialogs

// A button that shows the property's colour in a round indicator and opens the colour picker
// on it. The picked colour is assigned and the project marked also when it did not change: the
// picker's OK is the user's statement that this is the colour.
PropertyEditBase {
    id: editor

    showLabel: false
    showValue: false

    Button {
        id: button

        objectName: "propertyEditColorButton"
        enabled: editor.editable
        leftPadding: 8 + indicatorItem.width + button.spacing

        contentItem: Text {
            text: editor.description
            textFormat: Text.PlainText
            font: button.font
            color: button.palette.buttonText
            verticalAlignment: Text.AlignVCenter
        }

        indicator: Rectangle {
            id: indicatorItem

            objectName: "propertyEditColorIndicator"
            x: 8
            y: (button.height - height) / 2
            width: 16
            height: 16
            radius: 8
            border.width: 1
            border.color: button.palette.base
            // Read from the target itself: held in a variant, the colour would not convert.
            color: editor.target ? editor.target[editor.property] : "transparent"
        }

        onClicked: ZelDialogs.showColorPickerDialog(button, indicatorItem.color,
                                                    dialog => {
            if (!editor.target)
                return
            editor.target[editor.property] = dialog.selectedColor
            if (editor.modifiesProject)
                ProjectManager.setShouldSave()
        })
    }
}
