import QtQuick
import QtQuick.Layouts
import FusionTweaks

// Where a report statement's object goes: appended to the report, or stored in the script
// variable named by the field that shows for that choice only. The choice marks no project: the
// change check finds it.
RowLayout {
    id: selector

    required property var parameters

    ComboBox {
        id: box

        objectName: "targetBox"
        textRole: "text"
        valueRole: "value"
        implicitContentWidthPolicy: ComboBox.WidestText
        model: [
            { text: qsTr("Append to report"), value: "append" },
            { text: qsTr("Store in variable"), value: "store" },
        ]

        // Bound once complete, so that an undo of the key moves the box too.
        Component.onCompleted: {
            box.currentIndex = Qt.binding(() => {
                const stored = selector.parameters ? selector.parameters.result_target
                                                   : undefined
                return box.indexOfValue(stored === undefined || stored === null || stored === ""
                                        ? "append" : stored)
            })
        }

        onActivated: {
            if (selector.parameters && selector.parameters.result_target !== box.currentValue)
                selector.parameters.result_target = box.currentValue
        }
    }

    Loader {
        objectName: "variableLoader"
        active: box.currentIndex === 1
        visible: active

        sourceComponent: StatementExpressionEditor {
            objectName: "variableField"
            target: selector.parameters
            property: "store_variable"
            placeholderText: qsTr("Result variable")
        }
    }
}
