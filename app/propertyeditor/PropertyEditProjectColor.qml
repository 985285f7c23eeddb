pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.dialogs
import zel.color

// One of the project's named colours, or a custom colour literal ("#rrggbb", "#aarrggbb" when
// not opaque). A name is a reference: picking a colour for it changes the project's colour of
// that name, for every element that refers to it; a literal follows nobody. Each finished choice
// is assigned and marks the project modified.
PropertyEditBase {
    id: editor

    property string text: editor.description
    // The working copy; after a write it is bound to the property again, so a change made
    // elsewhere (undo, another editor) shows here.
    property string colorString: editor.stored
    readonly property string stored: editor.value === undefined || editor.value === null
                                     ? "" : String(editor.value)
    readonly property bool customColor: editor.colorString.startsWith("#")
    readonly property color actualColor: editor.customColor
                                         ? editor.colorString
                                         : editor.projectColor(editor.colorString)
                                           ?? "transparent"
    // The names as they were when the row was made; later names show in later rows.
    readonly property var names: ["Custom"].concat(Project.colorKeys)

    signal editingFinished()

    // The project's colour of `name`, or undefined for no such name. The map makes a key of
    // every name it is asked for: only names it has are looked up.
    function projectColor(name) {
        if (!Project.colorKeys.includes(name))
            return undefined
        return Project.colors[name] ?? undefined
    }

    // The literal of the colour a name has in the project now, or "" for no such name.
    function literalOf(name) {
        const value = editor.projectColor(name)
        return value === undefined ? "" : Colors.hexCode(value)
    }

    showLabel: false
    showValue: false

    onEditingFinished: {
        if (!editor.target)
            return
        editor.target[editor.property] = editor.colorString
        if (editor.modifiesProject)
            ProjectManager.setShouldSave()
        editor.colorString = Qt.binding(() => editor.stored)
    }

    Label {
        objectName: "propertyEditLabel"
        text: editor.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        AlignmentGroup.preferredMargin: implicitWidth
        Layout.preferredWidth: AlignmentGroup.margin
    }

    ComboBox {
        id: box

        objectName: "propertyEditProjectColorBox"
        enabled: editor.editable
        model: editor.names
        currentIndex: editor.customColor ? 0 : editor.names.indexOf(editor.colorString, 1)

        onActivated: index => {
            if (index === 0) {
                const literal = editor.literalOf(editor.colorString)
                // A literal already, or a name the project does not have: nothing to turn
                // into a literal, and nothing is written.
                if (literal === "")
                    return
                editor.colorString = literal
            } else {
                editor.colorString = editor.names[index]
            }
            editor.editingFinished()
        }
    }

    Rectangle {
        id: swatch

        objectName: "propertyEditProjectColorSwatch"
        implicitWidth: 25
        implicitHeight: 25
        radius: 12.5
        border.width: 1
        border.color: editor.palette.mid
        color: editor.actualColor
        enabled: editor.editable && box.currentText !== "Transparent"

        TapHandler {
            objectName: "propertyEditProjectColorTap"
            gesturePolicy: TapHandler.WithinBounds
            onTapped: editor.pick()
        }
    }

    // The picker over the colour shown; OK changes the literal, or the project's colour of the
    // name for everyone.
    function pick() {
        if (!swatch.enabled)
            return null
        return ZelDialogs.showColorPickerDialog(swatch, editor.actualColor, dialog => {
            if (editor.customColor) {
                editor.colorString = Colors.hexCode(dialog.selectedColor)
            } else if (editor.literalOf(editor.colorString) !== "") {
                Project.colors[editor.colorString] = dialog.selectedColor
            } else {
                // A name the project does not have: there is no colour to change.
                return
            }
            editor.editingFinished()
        })
    }
}
