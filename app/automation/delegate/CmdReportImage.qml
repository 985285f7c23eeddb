import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.icons

// REPORT_IMAGE: a picture of the project drawn into the report, or stored in a variable. The
// box offers no image (the empty entry) and the project's images, and follows the stored name;
// a name the project no longer has stays stored and shows no entry. A choice marks no project:
// the change check finds it.
ReportStatementEditor {
    id: editor

    icon: MaterialSymbols.trending_up
    command: qsTr("REPORT IMAGE")

    selector: ComboBox {
        id: imageBox

        objectName: "imageBox"
        property var target: editor.parameters
        property string property: "image"
        readonly property int storedIndex: {
            const stored = imageBox.target ? imageBox.target[imageBox.property] : undefined
            return imageBox.model.indexOf(stored === undefined || stored === null
                                          ? "" : "" + stored)
        }

        // The box picks an entry of its own when its model or count changes; the stored one
        // is shown again after each.
        function showStored() {
            if (imageBox.currentIndex !== imageBox.storedIndex)
                imageBox.currentIndex = imageBox.storedIndex
        }

        model: [""].concat(Project.imageNames)
        Component.onCompleted: imageBox.showStored()
        onStoredIndexChanged: imageBox.showStored()
        onModelChanged: imageBox.showStored()
        onCountChanged: imageBox.showStored()
        onActivated: index => {
            const chosen = imageBox.model[index]
            if (imageBox.target && imageBox.target[imageBox.property] !== chosen)
                imageBox.target[imageBox.property] = chosen
        }
    }

    options: ColumnLayout {
        objectName: "options"

        ReportSizeFields {
            parameters: editor.parameters
            proportioned: true
        }
    }
}
