import QtQuick
import QtQuick.Layouts
import FusionTweaks

// The key under which an appended report object stands in the report's JSON form: only while
// the object goes to the report (the result target is to append, or none is stored).
Loader {
    id: options

    required property var parameters
    readonly property bool appending: {
        const target = options.parameters ? options.parameters.result_target : undefined
        return target === undefined || target === null || target === "" || target === "append"
    }

    active: options.appending
    visible: options.appending

    sourceComponent: RowLayout {
        objectName: "jsonKeyRow"

        ToolTip.text: qsTr("If the report is saved as JSON, and a key is provided, this object "
                           + "is added to the JSON document under the given key.")
        ToolTip.visible: hover.hovered

        HoverHandler {
            id: hover
            objectName: "hoverHandler"
        }

        Label {
            objectName: "jsonKeyLabel"
            text: qsTr("JSON key (section) [string]")
        }

        StatementExpressionEditor {
            objectName: "jsonKeyField"
            target: options.parameters
            property: "structured_section_name"
            placeholderText: qsTr("Root object property")
        }
    }
}
