import QtQuick
import QtQuick.Layouts
import FusionTweaks as Tweaks
import zel.core
import app.core

// One parameter as a form element in one of three layouts, made as this loader's single item:
// 1 the value control alone (dialogs, property editor), 2 the stacked row of the parameter
// panel (name and description, control-status button, control), 3 one label and the control
// (dashboard tiles). Any other `layout` leaves it empty. The building blocks, and the rule of
// when the value may be written, are ParameterDelegateStatic's (ParameterRowCore and the pieces
// that take it); the delegate is never disabled, and without a parameter its name label is
// empty rather than "n/a", since a dashboard tile or dialog shows no placeholder of its own. Texts that come from the project are drawn as plain text, or escaped where
// they go into styled text.
Loader {
    id: root

    property int layout: 2
    property bool showName: true
    property alias showControlStatus: core.showControlStatus
    property alias showDescription: core.showDescription
    property alias allowEditing: core.allowEditing
    property alias fontPixelSize: core.fontPixelSize
    property alias fontPixelSizeSmall: core.fontPixelSizeSmall
    property alias controlWidth: core.controlWidth
    property color textColor: root.palette.text
    property alias colorLabels: core.colorLabels
    property alias acceptOnFocusLoss: core.acceptOnFocusLoss
    property alias param: core.param

    property alias guiData: core.guiData
    property alias enumComponent: core.enumComponent
    property alias hasDescription: core.hasDescription
    property alias writable: core.writable
    property alias controlStatusText: core.controlStatusText
    property alias writeNote: core.writeNote
    property alias staleNote: core.staleNote
    property alias controlNote: core.controlNote

    signal accepted()

    function writeValue(val, control) {
        core.writeValue(val, control)
    }

    function openProperties(parent) {
        core.openProperties(parent)
    }

    sourceComponent: root.layout === 1 ? editLayout
                                       : root.layout === 2 ? stackedLayout
                                                           : root.layout === 3 ? horizontalLayout
                                                                               : null

    component DescLabel: ParameterDescLabel {
        row: core
    }

    component NameLabel: ParameterNameLabel {
        row: core
        textWithoutParameter: ""
    }

    component PidLoader: ParameterStatusLoader {
        row: core
    }

    component ControlLoader: Loader {
        objectName: "controlLoader"
        sourceComponent: core.controlComponent
    }

    component NameLoader: Loader {
        objectName: "nameLoader"
        active: root.showName
        visible: active
        sourceComponent: root.showName ? nameLabel : null
    }

    component DescLoader: Loader {
        objectName: "descLoader"
        active: root.showDescription && root.hasDescription
        visible: active
        sourceComponent: root.showDescription ? descLabel : null
    }

    ParameterRowCore {
        id: core

        textColor: root.textColor
        fieldTakesValueWidth: root.layout === 1
        onAccepted: root.accepted()
    }

    Component {
        id: descLabel

        DescLabel {}
    }

    Component {
        id: nameLabel

        NameLabel {
            MouseArea {
                id: mouseArea

                objectName: "nameMouseArea"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.openProperties(mouseArea)
            }
        }
    }

    Component {
        id: editLayout

        ControlLoader {}
    }

    Component {
        id: stackedLayout

        RowLayout {
            objectName: "stackedLayout"
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 1
                spacing: 0

                NameLoader {
                    Layout.fillWidth: true
                }

                DescLoader {
                    Layout.fillWidth: true
                }
            }

            PidLoader {}

            ControlLoader {
                id: ctrlLoader

                Layout.preferredWidth: ctrlLoader.item ? ctrlLoader.item.implicitWidth : -1
                Layout.maximumWidth: 2 * root.controlWidth
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                Layout.margins: 1
            }
        }
    }

    Component {
        id: horizontalLayout

        RowLayout {
            id: horizontalRow

            objectName: "horizontalLayout"
            spacing: 2

            Tweaks.Label {
                id: label

                // The name in its display colour while `colorLabels` is on; the GUI data is
                // only looked up, never made.
                function htmlParamName(p) {
                    const gui = p.getComponent(Parameter.CID_Gui)
                    if (gui && gui.color.valid && root.colorLabels)
                        return "<font color=\"" + String(gui.color) + "\">"
                                + core.escaped(p.name) + "</font>"
                    return core.escaped(p.name)
                }

                readonly property bool elided: label.width < label.implicitWidth

                objectName: "horizontalLabel"
                Layout.fillWidth: true
                font.pixelSize: root.fontPixelSize
                color: root.textColor
                elide: Text.ElideRight
                // Styled text over escaped pieces: the markup is ours alone, and nothing is
                // fetched.
                textFormat: Text.StyledText
                visible: label.text !== ""
                text: {
                    const p = root.param
                    if (!p)
                        return ""
                    // Read for the binding: colour and description changes reach the label.
                    const gui = root.guiData
                    if (root.showDescription && root.showName) {
                        return root.hasDescription
                                ? "<p>" + core.escaped(gui.description) + " ("
                                  + label.htmlParamName(p) + ")"
                                : core.escaped(p.name)
                    }
                    if (root.showName)
                        return label.htmlParamName(p)
                    if (root.showDescription)
                        return gui ? core.escaped(gui.description) : ""
                    return ""
                }

                MouseArea {
                    id: hh

                    objectName: "labelMouseArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (AccountManager.activeRole.editDashboard)
                            root.openProperties(hh)
                    }
                }

                Tweaks.ToolTip {
                    objectName: "labelToolTip"
                    text: label.text
                    visible: hh.containsMouse && label.elided
                }
            }

            ControlLoader {
                id: ctrlLoader

                readonly property bool fills: !root.showName && !root.showDescription

                Layout.fillWidth: ctrlLoader.fills
                // Its natural width while the row has it, the row's width in a narrower one:
                // the caption gives way first, and the control never runs past the tile's edge.
                Layout.preferredWidth: ctrlLoader.item
                                       ? Math.min(ctrlLoader.item.implicitWidth,
                                                  Math.max(0, horizontalRow.width))
                                       : -1
                Layout.maximumWidth: ctrlLoader.fills ? Number.POSITIVE_INFINITY
                                                      : 2 * root.controlWidth
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            }
        }
    }
}
