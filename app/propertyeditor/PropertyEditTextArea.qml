import QtQuick
import FusionTweaks
import QtQuick.Layouts

// A labelled multi-line editor for a long text; Return makes a line break, and the text is
// written when the area loses the keyboard focus.
ColumnLayout {
    id: editor

    property alias target: base.target
    property alias property: base.property
    property alias type: base.type
    property alias propertyData: base.propertyData
    property alias overlayType: base.overlayType
    property alias hints: base.hints
    property alias modifiesProject: base.modifiesProject
    property alias editable: base.editable
    property alias installToolTip: base.installToolTip
    property alias description: base.description

    function write(newValue) {
        return base.write(newValue)
    }

    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.preferredHeight: 100
    Layout.minimumHeight: 200

    PropertyEditBase {
        id: base

        showValue: false
    }

    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true

        TextArea {
            objectName: "propertyEditTextArea"
            readOnly: !base.editable
            text: {
                const v = base.value
                return v === undefined || v === null ? "" : String(v)
            }
            onActiveFocusChanged: {
                if (!activeFocus && base.editable)
                    base.write(text)
            }
        }
    }
}
