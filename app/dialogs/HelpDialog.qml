import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.utils
import doc.help
import app.components

// A small help browser in a window of its own: the shipped pages under "qrc:/doc/help/" and the
// generated class pages, with a Back button along the links followed. Links resolve against the
// help folder alone, so only help resources and class pages are ever read; a web address or a
// local file shows an empty page and is never handed on.
PopoutWindow {
    id: window

    // The first link shown.
    required property string text
    // Every link followed, oldest first, exactly as given; the last one is shown.
    property var urls: []
    property bool canGoBack: false

    readonly property url baseUrl: "qrc:/doc/help/"

    function followLink(link) {
        urls.push(link)
        loadLink(link)
        canGoBack = urls.length > 1
    }

    function back() {
        if (urls.length <= 1)
            return
        urls.pop()
        loadLink(urls[urls.length - 1])
        canGoBack = urls.length > 1
    }

    // Shows `link` without touching the history.
    function loadLink(link) {
        const resolved = File.resolveUrl(baseUrl, link)
        console.debug("Load Link:", link, "Resolved:", resolved)
        let name
        if (File.urlScheme(resolved) === "class") {
            // The path comes decoded: decoding it once more would read "%25" as "%".
            name = File.urlPath(resolved)
            textView.text = MarkdownGenerator.generateMarkdown(name)
        } else {
            name = resolved.toString()
            // Only the help folder is read: a web address, a local file or a path that climbs
            // out of the folder shows an empty page.
            if (File.urlScheme(resolved) === "qrc" && File.urlPath(resolved).startsWith("/doc/help/")) {
                textView.text = File.load(File.urlToPath(resolved))
            } else {
                console.warn("Not a help page:", name)
                textView.text = ""
            }
        }
        window.title = name + " - Help"
    }

    Component.onCompleted: followLink(text)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true

            ToolButton {
                objectName: "backButton"
                text: qsTr("Back")
                enabled: window.canGoBack
                onClicked: window.back()
            }
        }

        FlickableWithScrollBars {
            id: flickable
            objectName: "helpFlickable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: textView.contentWidth + 20
            contentHeight: textView.contentHeight + 20

            TextEdit {
                id: textView
                objectName: "helpText"
                x: 10
                y: 10
                width: flickable.width - 20
                textFormat: TextEdit.MarkdownText
                color: window.palette.text
                wrapMode: Text.Wrap
                readOnly: true
                baseUrl: window.baseUrl
                onLinkActivated: link => window.followLink(link)
            }
        }
    }
}
