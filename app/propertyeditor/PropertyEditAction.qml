import QtQuick
import QtQuick.Layouts
import zel.utils

// The program that the property holds, as the program button alone: it names the program's
// content and opens the program editor. The button belongs to the automation module, which
// comes after this one: it is made by module and type name.
PropertyEditBase {
    id: editor

    property Item button: null
    readonly property QtObject program: editor.target ? editor.target[editor.property] ?? null
                                                      : null

    showLabel: false
    showValue: false

    onProgramChanged: {
        if (editor.button)
            editor.button.program = editor.program
    }
    Component.onCompleted: editor.button = ZelQml.loadQml("app.automation", "ProgramEditorButton",
                                                          { program: editor.program }, holder)

    Item {
        id: holder

        objectName: "propertyEditActionHolder"
        implicitWidth: editor.button?.implicitWidth ?? 0
        implicitHeight: editor.button?.implicitHeight ?? 0
        Layout.preferredWidth: implicitWidth
        Layout.preferredHeight: implicitHeight
    }
}
