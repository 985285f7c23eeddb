import QtQuick
import FusionTweaks
import zel.utils
import doc.help

// Every enumerator of one registered enumeration, in declaration order, under the texts the
// class descriptions give them (else their keys); the entry whose value `target[property]`
// holds is selected, and a choice assigns the chosen value directly. The target may be an
// object or a plain JavaScript object (a statement's parameters). The list is built once; an
// enumeration the type system does not know leaves it empty, with nothing to write.
ComboBox {
    id: box

    required property var target
    required property string property
    required property string enumType
    property int defaultValue: 0
    property bool showValues: false
    readonly property int enumValue: box.target && box.target[box.property] !== undefined
                                     ? Number(box.target[box.property]) : box.defaultValue
    // Read only once the type is known: the type may arrive after the value.
    readonly property var enumData: box.enumType !== ""
                                    ? ZelQml.enumData(box.enumType, box.enumValue) : ({})
    // The entries' values, in the model's order, for the selection and the write.
    property var values: []
    // The widest entry text in the font of the moment. Measured again whenever the entries or
    // the font change, so that the width below, which stays a binding, follows both ways.
    property real _textWidth: 0

    textRole: "text"
    valueRole: "value"
    // The style's frame, or the widest entry with room for the arrow, whichever is wider.
    implicitWidth: Math.max(box.implicitBackgroundWidth + box.leftInset + box.rightInset,
                            Math.ceil(box._textWidth) + 32)

    onModelChanged: box._measure()

    TextMetrics {
        id: metrics

        font: box.font
        renderType: Text.NativeRendering
        onFontChanged: box._measure()
    }

    function _measure() {
        const entries = box.model
        let widest = 0
        for (let i = 0; i < (entries?.length ?? 0); ++i) {
            metrics.text = String(entries[i]?.text ?? "")
            widest = Math.max(widest, metrics.advanceWidth)
        }
        box._textWidth = widest
    }

    property bool _completed: false
    property bool _built: false

    Component.onCompleted: {
        box._completed = true
        box._build()
    }
    // A row made by a loader may learn its type after it completed.
    onEnumTypeChanged: {
        if (box._completed)
            box._build()
    }

    // The entries, once: later changes of the type or the catalogue do not rebuild them.
    function _build() {
        if (box._built || box.enumType === "")
            return
        box._built = true
        const texts = ClassDescriptions.objectHintsForName(box.enumType)
        const data = ZelQml.enumData(box.enumType, box.enumValue)
        const keys = data?.enumKeys ?? []
        const values = data?.enumValues ?? []
        const entries = []
        for (let i = 0; i < keys.length; ++i) {
            const named = texts[keys[i]]
            const text = typeof named === "string" ? named : keys[i]
            const shown = box.showValues ? values[i] + " - " + text : text
            entries.push({ text: shown, value: values[i] })
        }
        box.values = values
        box.model = entries
        box.currentIndex = Qt.binding(() => {
            const t = box.target
            const v = t ? t[box.property] : undefined
            // The first of several enumerators with one value is the one shown.
            return v === undefined || v === null ? -1 : box.values.indexOf(Number(v))
        })
    }

    onActivated: index => {
        if (box.target && index >= 0 && index < box.values.length)
            box.target[box.property] = box.values[index]
    }
}
