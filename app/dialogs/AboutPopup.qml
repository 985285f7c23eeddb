import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.utils
import app.components

// The legal notice and the changelog, one tab each. Both texts are read once, as the box is
// made; a resource that cannot be read leaves its page empty and the box opens all the same.
// Links in either page lead nowhere: the box is read, not browsed.
DialogBase {
    id: dialog

    modal: true
    focus: true
    title: qsTr("About") + " ZEL"
    width: 800
    height: 600

    onClosed: dialog.destroy()

    footer: TabBar {
        id: tabBar
        objectName: "aboutTabs"

        TabButton {
            text: qsTr("License Information")
        }
        TabButton {
            text: qsTr("Changelog")
        }
    }

    StackLayout {
        objectName: "aboutPages"
        anchors.fill: parent
        currentIndex: tabBar.currentIndex

        ColumnLayout {
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: dialog.palette.base

                ScrollView {
                    anchors.fill: parent

                    TextArea {
                        objectName: "licenseText"
                        width: parent.width
                        textFormat: TextEdit.RichText
                        readOnly: true
                        wrapMode: Text.Wrap
                        text: File.load(":/zel/license-template.html")
                              .replace("%1", Qt.application.organization + " "
                                       + Qt.application.name)
                    }
                }
            }
        }

        Rectangle {
            color: dialog.palette.base

            ScrollView {
                anchors.fill: parent

                TextArea {
                    objectName: "changelogText"
                    width: parent.width
                    textFormat: TextEdit.MarkdownText
                    readOnly: true
                    wrapMode: Text.Wrap
                    text: File.load(":/app/CHANGELOG.md")
                }
            }
        }
    }
}
