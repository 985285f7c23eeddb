import QtQuick
import zel.serialize
import app.core
import app.dashboard
import app.icons

// An image tile: one picture filling the tile, from a project picture named by the tile's
// source or from a "file://" or "https://" address taken as it stands; any other text is a
// picture name. The picture is decoded at the size it is shown. No address, or a picture that
// failed, shows the grey placeholder; nothing shows while a picture is on its way. A replaced
// project picture has a new address and so loads again; a removed one no longer resolves.
// Decoding a large picture takes longer than a frame: while the tile is being resized the
// scene scales the picture it has, and it is decoded again at the size the tile settles at.
Item {
    id: view

    required property TileImage tile
    property DashboardTile container

    readonly property url resolvedSource: view.resolve(view.tile ? view.tile.source : "")
    readonly property alias image: picture
    readonly property alias placeholder: placeholder
    // The placeholder's font sizes follow the height; below one pixel the texts are hidden.
    readonly property int glyphPixelSize: Math.trunc(view.height / 3)
    readonly property int textPixelSize: Math.trunc(view.height / 8)
    // The whole-pixel size the picture is decoded at: the first size at once, later ones once
    // the geometry has stayed put for `settleInterval` ms.
    property size decodeSize: Qt.size(0, 0)
    property int settleInterval: 100

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    function resolve(text) {
        if (typeof text !== "string" || text === "")
            return ""
        if (text.startsWith("file://") || text.startsWith("https://"))
            return text
        // The entry of a picture deleted from the project turns null without a change a
        // binding hears; the project's list of names does change.
        void Project.imageNames
        const category = NameRegistry.map["zel::ImageReference"]
        if (!category)
            return ""
        let held = category.map[text]
        if (!held || typeof held !== "object")
            held = NameRegistry.lookup("zel::ImageReference", text)
        return held && held.imageUrl ? held.imageUrl : ""
    }

    function settle() {
        settleTimer.stop()
        const size = Qt.size(Math.trunc(view.width), Math.trunc(view.height))
        if (size.width !== view.decodeSize.width || size.height !== view.decodeSize.height)
            view.decodeSize = size
    }

    function geometryMoved() {
        if (view.decodeSize.width <= 0 || view.decodeSize.height <= 0)
            view.settle()
        else
            settleTimer.restart()
    }

    onWidthChanged: view.geometryMoved()
    onHeightChanged: view.geometryMoved()
    Component.onCompleted: view.settle()

    onSettingsRequested: TileViewSupport.openSettingsDialog(dialogComponent, view, view.tile)

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    Timer {
        id: settleTimer

        interval: view.settleInterval
        onTriggered: view.settle()
    }

    Component {
        id: dialogComponent

        ImageTilePropertiesDialog {}
    }

    Image {
        id: picture

        objectName: "picture"
        anchors.fill: parent
        source: view.resolvedSource
        sourceSize: view.decodeSize
        fillMode: view.tile && view.tile.stretch ? Image.Stretch : Image.PreserveAspectFit
        visible: picture.status === Image.Ready
    }

    Rectangle {
        id: placeholder

        objectName: "placeholder"
        anchors.fill: parent
        color: "lightgrey"
        radius: 2
        visible: picture.status !== Image.Ready && picture.status !== Image.Loading

        Text {
            objectName: "placeholderGlyph"
            anchors.centerIn: parent
            visible: view.glyphPixelSize > 0
            font.family: MaterialSymbols.fontFamily
            font.pixelSize: Math.max(1, view.glyphPixelSize)
            color: "grey"
            text: MaterialSymbols.image_not_supported
        }

        Text {
            objectName: "placeholderText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 15
            visible: view.textPixelSize > 0
            font.pixelSize: Math.max(1, view.textPixelSize)
            color: "grey"
            text: "Image not found"
        }
    }
}
