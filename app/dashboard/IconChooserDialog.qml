import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.components
import app.dashboard
import app.icons

// A palette of glyphs for a button tile: a pick sets the tile's icon and closes. The chooser
// stands on the window's overlay whoever made it, and goes whenever it closes. Its opener, the
// button's settings dialog, holds the undo cluster, so a pick is part of that one undo step.
DialogBase {
    id: dialog

    property TileButton tile: null
    // The name picked last; empty until a pick.
    property string icon: ""

    // Row by row, seven to a row.
    readonly property var iconNames: [
        "check", "close", "highlight_off", "check_circle", "help", "settings", "info",
        "restart_alt", "build", "usb", "error", "report", "warning", "science",
        "menu_book", "play_arrow", "pause", "stop", "eject", "replay", "history",
        "update", "delete", "power_settings_new", "bedtime", "content_copy", "content_paste",
        "home",
        "file_download", "file_upload", "navigate_next", "navigate_before", "expand_less",
        "expand_more", "menu"
    ]

    function choose(name) {
        dialog.icon = name
        // The project is not marked here: the change check at close compares the saved
        // dashboards and so finds the new icon.
        if (dialog.tile)
            dialog.tile.icon = name
        dialog.close()
    }

    objectName: "iconChooserDialog"
    title: qsTr("Choose Icon")
    modal: true
    focus: true

    onClosed: dialog.destroy()

    ColumnLayout {
        GridLayout {
            objectName: "iconGrid"
            columns: 7
            columnSpacing: 2
            rowSpacing: 2

            Repeater {
                model: dialog.iconNames

                IconButton {
                    id: iconButton

                    required property string modelData

                    objectName: "icon_" + iconButton.modelData
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    implicitWidth: 40
                    implicitHeight: 40
                    padding: 0
                    text: ""
                    materialIcon: MaterialSymbols.lookupCodepoint(iconButton.modelData)
                    iconSize: 40
                    iconColor: "white"
                    background: Rectangle {
                        color: "#38b6ab"
                    }

                    onClicked: dialog.choose(iconButton.modelData)
                }
            }
        }

        Label {
            objectName: "catalogueHint"
            text: "More icon names: https://fonts.google.com/icons"
            textFormat: Text.PlainText
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }

            Button {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: dialog.close()
            }
        }
    }
}
