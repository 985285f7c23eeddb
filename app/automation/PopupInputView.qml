import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import app.components
import zel.math

// An editable answer of a popup: the label, and a field that starts with the current value's
// text and shows the unit at its right end. With "clampInput" a typed number is held to the
// limits when editing finishes, and text that is no number goes back to the current value.
// Numbers are read as value fields read them (the C locale, then the session's). A comma that
// is no decimal separator would be the script's comma operator: the program takes nothing for
// such an answer, and the reason shows beside the field while it holds one.
RowLayout {
    id: row

    required property QtObject dialog
    required property var popupEntry

    readonly property string key: String(row.popupEntry.key ?? "")
    readonly property string display: String(row.popupEntry.display ?? "")
    readonly property alias field: field
    readonly property string refusal: field.text.trim() !== ""
                                      && NumberReader.number(field.text) === undefined
                                      && NumberReader.isCommaSequence(field.text)
                                      ? NumberReader.refusal(field.text) : ""

    // The text that editing leaves in the field, by the clamp rules of the entry.
    function clamped(text) {
        const e = row.popupEntry
        if (e.clampInput !== true)
            return text
        const value = NumberReader.number(text) ?? Number(text)
        if (isNaN(value))
            return row.display
        if (value < Number(e.clampInputMin))
            return String(e.clampToZero ? e.clampInputZero ?? "" : e.clampInputMin)
        if (value > Number(e.clampInputMax))
            return String(e.clampInputMax)
        return text
    }

    spacing: 5

    Label {
        Layout.fillWidth: true
        AlignmentGroup.preferredMargin: implicitWidth
        Layout.preferredWidth: AlignmentGroup.margin
        text: String(row.popupEntry.label ?? "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    TextField {
        id: field

        objectName: "inputField"
        Layout.fillWidth: true
        Layout.preferredWidth: 200
        focus: true
        text: row.display
        rightPadding: unit.text !== "" ? unit.implicitWidth + 8 : padding

        function finishEditing() {
            const text = row.clamped(field.text)
            if (text !== field.text)
                field.text = text
        }

        // Ends the editing, then on as Tab: the next item of the focus chain.
        Keys.onReturnPressed: {
            field.finishEditing()
            field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        }
        Keys.onEnterPressed: {
            field.finishEditing()
            field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        }
        onEditingFinished: field.finishEditing()

        EmbeddedText {
            id: unit

            text: String(row.popupEntry.unit ?? "")
            textFormat: Text.PlainText
            font: field.font
        }
    }

    Label {
        objectName: "inputRefusal"
        visible: row.refusal !== ""
        text: row.refusal
        textFormat: Text.PlainText
        color: PaletteScheme.dark ? "#FF8A80" : "#B00020"
        elide: Text.ElideRight
        Layout.maximumWidth: 320
    }

    Connections {
        target: row.dialog

        // The clamp once more: OK may be pressed before the field saw its editing end.
        function onCollectData(results) {
            results[row.key] = row.clamped(field.text)
        }
    }
}
