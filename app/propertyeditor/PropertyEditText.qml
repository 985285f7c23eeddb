import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.components
import zel.core
import zel.math

// A labelled one-line field for a text, number or variant property, the automation of the
// property beside it. Numbers ("int", "float", "double") are read as a value field reads them
// (NumberReader: the C locale, then the session's, so "1,5" is 1.5 under de_DE), failing that
// as JavaScript's Number() converts text; a text that gives no finite number is refused with
// the warning "Input is not a number:", the reason beside the field, and the field shows the
// stored value again, so a typo never reaches the object.
// Whole-number types ("uint", "qlonglong", "qulonglong") take digits only, within their range
// ("Input is not a whole number from ... to ...:" otherwise).
// Other types get the text as typed; a variant is written only when the text was changed, so
// that leaving the field does not turn a stored number into a string. A unit (hint `checkUnit`)
// that the unit system cannot read is marked while it is typed and while it is stored; it is
// still written, since the project's unit definitions may come to know it.
PropertyEditBase {
    id: editor

    // Whole numbers of these types take no fraction and stay in their range; a 64-bit one stays
    // within what a JavaScript number holds exactly (2^53 - 1).
    readonly property var wholeRange: ({
        "uint": [0, 4294967295],
        "qlonglong": [Number.MIN_SAFE_INTEGER, Number.MAX_SAFE_INTEGER],
        "qulonglong": [0, Number.MAX_SAFE_INTEGER]
    })[editor.type]
    property bool isNumeric: ["int", "float", "double"].includes(editor.type)
                             || editor.wholeRange !== undefined
    property bool isPassword: editor.hints?.password ?? false
    // The label gives way to the placeholder, for rows that are narrow (the parameter list).
    property bool inlineDescription: false
    // Number("") is 0: where 0 is no safe value, an empty field is refused like any other text
    // that is no number.
    property bool acceptsEmptyNumber: true
    property int preferredContentWidth: 200
    property int readCounter: 1
    // Why the last text was not written; empty after a write.
    property string refusal: ""
    readonly property bool checksUnit: editor.hints?.checkUnit ?? false
    // Why the unit in the field is not one the unit system knows; empty when it is.
    readonly property string unitProblem: {
        void Units.unitDefinitions
        return editor.checksUnit ? Units.problem(field.text) : ""
    }

    showLabel: !editor.inlineDescription
    showValue: false

    TextField {
        id: field

        objectName: "propertyEditTextField"
        // Whether the last text that ended an edit was turned down: a save that finishes the
        // edit tells the user.
        readonly property bool refused: editor.refusal !== ""
        Layout.preferredWidth: activeFocus
                               ? Math.max(contentWidth + 20, editor.preferredContentWidth)
                               : editor.preferredContentWidth
        readOnly: !editor.editable
        placeholderText: editor.description
        color: editor.unitProblem !== "" ? (PaletteScheme.dark ? "#FFD180" : "#B35C00")
                                         : palette.text
        echoMode: editor.isPassword ? TextInput.Password : TextInput.Normal
        text: {
            void editor.readCounter
            const v = editor.value
            return v === undefined || v === null ? "" : String(v)
        }
        // A text longer than the field shows its start, not the end where setting the text
        // leaves the cursor.
        onTextChanged: if (!activeFocus) cursorPosition = 0
        onActiveFocusChanged: if (!activeFocus) cursorPosition = 0

        onEditingFinished: {
            // No target: the row is being torn down (its dialog closed with its object gone).
            if (!editor.editable || !editor.target)
                return
            editor.refusal = ""
            if (editor.isNumeric) {
                const number = text.trim() === "" ? Number(text)
                                                  : NumberReader.number(text) ?? Number(text)
                const range = editor.wholeRange
                if (!Number.isFinite(number)
                        || (!editor.acceptsEmptyNumber && text.trim() === "")) {
                    console.warn("Input is not a number:", text)
                    editor.refusal = NumberReader.refusal(text)
                } else if (range && (!Number.isInteger(number) || number < range[0]
                                     || number > range[1] || !/^\s*[-+]?\d+\s*$/.test(text))) {
                    const reason = `Input is not a whole number from ${range[0]} to ${range[1]}:`
                    console.warn(reason, text)
                    editor.refusal = `Not a whole number from ${range[0]} to ${range[1]}`
                } else {
                    editor.write(number)
                }
            } else if (editor.type !== "QVariant" || text !== shownText) {
                editor.write(text)
            }
            editor.readCounter++
        }
        // What the field showed before the edit: a variant is compared by its text.
        readonly property string shownText: {
            void editor.readCounter
            const v = editor.value
            return v === undefined || v === null ? "" : String(v)
        }
    }

    Label {
        objectName: "propertyEditUnitProblem"
        visible: editor.unitProblem !== "" && editor.refusal === ""
        text: editor.unitProblem
        textFormat: Text.PlainText
        color: PaletteScheme.dark ? "#FFD180" : "#B35C00"
        elide: Text.ElideRight
        Layout.maximumWidth: 320
    }

    Label {
        objectName: "propertyEditRefusal"
        visible: editor.refusal !== ""
        text: editor.refusal
        textFormat: Text.PlainText
        color: PaletteScheme.dark ? "#FF8A80" : "#B00020"
        elide: Text.ElideRight
        Layout.maximumWidth: 320
    }

    PropertyBindingEditor {
        target: editor.target
        property: editor.property
        hints: editor.hints
    }
}
