import QtQuick
import FusionTweaks
import QtQuick.Layouts

// A labelled multi-line editor for a long text, the property's automation in the header row;
// Return makes a line break, and the text is written when the area loses the keyboard focus.
// Lines are not wrapped: a style sheet or a unit table keeps its lines, with scroll bars where
// the text outgrows the view.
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

        PropertyBindingEditor {
            target: base.target
            property: base.property
            hints: base.hints
        }
    }

    ScrollView {
        id: scroll

        objectName: "propertyEditTextAreaView"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 600
        Layout.preferredHeight: 100
        ScrollBar.horizontal.policy: area.contentWidth + area.leftPadding + area.rightPadding
                                     > scroll.availableWidth
                                     ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: area.contentHeight + area.topPadding + area.bottomPadding
                                   > scroll.availableHeight
                                   ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

        TextArea {
            id: area

            objectName: "propertyEditTextArea"
            wrapMode: TextEdit.NoWrap
            padding: 0
            textMargin: 5
            background: Rectangle {
                color: area.palette.base
                border.width: 1
                border.color: Qt.darker(area.palette.window, 1.4)
            }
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
