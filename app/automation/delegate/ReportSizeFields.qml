import QtQuick
import QtQuick.Layouts
import FusionTweaks

// The title, width and aspect ratio rows of a report statement's options, in that order: the
// width always, the title and the aspect ratio for the statements that have them. Made by a
// repeater, so that the rows stand in the options' column itself among the other options.
Repeater {
    id: fields

    required property var parameters
    property bool titled: false
    property bool proportioned: false
    property string widthPlaceholder: qsTr("Width")
    property string aspectPlaceholder: qsTr("Aspect ratio")

    model: {
        const rows = []
        if (fields.titled) {
            rows.push({ name: "titleField", label: qsTr("Title"), key: "title",
                        placeholder: qsTr("Title") })
        }
        rows.push({ name: "widthField", label: qsTr("Width [% of page width]"), key: "width",
                    placeholder: fields.widthPlaceholder })
        if (fields.proportioned) {
            rows.push({ name: "aspectField", label: qsTr("Aspect ratio [%]"),
                        key: "aspect_ratio", placeholder: fields.aspectPlaceholder })
        }
        return rows
    }

    RowLayout {
        id: row

        required property var modelData

        Label {
            text: row.modelData.label
        }
        StatementExpressionEditor {
            objectName: row.modelData.name
            target: fields.parameters
            property: row.modelData.key
            placeholderText: row.modelData.placeholder
        }
    }
}
