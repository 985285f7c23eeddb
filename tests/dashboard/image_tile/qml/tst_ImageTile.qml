import QtQuick
import QtQuick.Controls
import QtTest
import zel.serialize
import app.core
import app.dashboard

// The image tile view in real tile containers on a real dashboard: sources resolved against
// the project's pictures, local files and real responders (HTTPS serving, plain HTTP never
// asked), what shows in each loading state, pictures replaced and removed under several
// tiles, fill modes, decoding sizes, the placeholder's measures and the settings dialog.
TestCase {
    id: testCase
    name: "ImageTile"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    property var dashboard: null
    property var editor: null

    Component {
        id: editorComponent
        DashboardEditor {
            width: testCase.width
            height: testCase.height
        }
    }

    function clearImages() {
        for (const name of Project.imageNames.slice())
            Project.removeImage(name)
    }

    function init() {
        clearImages()
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const dialog of fixture.dialogs(testCase.Window.window,
                                             "ImageTilePropertiesDialog"))
            dialog.close()
        editor = null
        dashboard = null
        DashboardManager.clear()
        clearImages()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function imageTile(properties) {
        const json = { "@type": "TileImage", "x": 0, "y": 0, "width": 200, "height": 200 }
        for (const key in properties)
            json[key] = properties[key]
        const tile = dashboard.createTile(json)
        verify(tile)
        dashboard.objectHistory.clear()
        // Adding the tile marked the project; the cases look at what the view marks.
        ProjectManager.shouldSave = false
        return tile
    }

    function viewOf(tile) {
        const repeater = findChild(editor, "tileRepeater")
        const container = repeater.itemAt(dashboard.tiles.indexOf(tile))
        return container ? container.tileView : null
    }

    function imageView(properties) {
        const tile = imageTile(properties)
        const view = viewOf(tile)
        verify(view)
        compare(view.tile, tile)
        return view
    }

    function settled(view) {
        return view.image.status !== Image.Loading
    }

    function showsPicture(view) {
        return view.image.status === Image.Ready && view.image.visible && !view.placeholder.visible
    }

    function showsPlaceholder(view) {
        return view.placeholder.visible && !view.image.visible
    }

    // What each kind of source shows: the project's picture by name, "file://" and "https://"
    // addresses as they stand, and everything else (other schemes and cases, plain HTTP)
    // looked up as a name that is not there.
    function test_sources_data() {
        return [
            { tag: "empty", source: () => "", shown: false, status: Image.Null },
            { tag: "dots", source: () => "...", shown: false, status: Image.Null },
            { tag: "stored name", source: () => "stored.png", shown: true, ratio: 3 },
            { tag: "stored name with question mark", source: () => "what?.png", shown: true,
              ratio: 1.4 },
            { tag: "stored name with hash", source: () => "no#1.png", shown: true, ratio: 1.5 },
            { tag: "stored name with %20", source: () => "a%20b.png", shown: true, ratio: 1.6 },
            { tag: "misspelt name", source: () => "Stored.png", shown: false,
              status: Image.Null },
            { tag: "file address", source: () => images.picture("local.png", 40, 30),
              shown: true, ratio: 40 / 30 },
            { tag: "file address, jpeg", source: () => images.picture("local.jpg", 44, 30),
              shown: true, ratio: 44 / 30 },
            { tag: "file address in capitals",
              source: () => images.picture("caps.png", 40, 30).replace("file://", "FILE://"),
              shown: false, status: Image.Null },
            { tag: "missing file", source: () => images.missing("nowhere.png"), shown: false,
              status: Image.Error },
            { tag: "file without a picture", source: () => images.notAPicture("text.png"),
              shown: false, status: Image.Error },
            { tag: "truncated file", source: () => images.truncatedPicture("cut.png"),
              shown: false, status: Image.Error },
            { tag: "https", source: () => { images.servePicture(true, "/p.png", 36, 20)
                                            return images.httpsUrl("/p.png") },
              shown: true, ratio: 1.8, secure: true },
            { tag: "https answering 404", source: () => { images.serveStatus(true, "/no.png", 404)
                                                          return images.httpsUrl("/no.png") },
              shown: false, status: Image.Error, secure: true },
            { tag: "plain http", source: () => { images.servePicture(false, "/p.png", 36, 20)
                                                 return images.httpUrl("/p.png") },
              shown: false, status: Image.Null, plain: true }
        ]
    }

    function test_sources(data) {
        if (data.secure && images.tlsError() !== "")
            fail("no TLS responder: " + images.tlsError())
        Project.addImage(images.picture("stored.png", 30, 10))
        Project.addImage(images.picture("what?.png", 14, 10))
        Project.addImage(images.picture("no#1.png", 15, 10))
        Project.addImage(images.picture("a%20b.png", 16, 10))
        const view = imageView({ source: data.source() })
        tryVerify(() => settled(view), 10000)
        if (data.shown) {
            verify(showsPicture(view))
            // Decoded at the tile's size, so told apart by the aspect ratio.
            fuzzyCompare(view.image.implicitWidth / view.image.implicitHeight, data.ratio, 0.03)
        } else {
            compare(view.image.status, data.status)
            verify(showsPlaceholder(view))
        }
        if (data.plain)
            compare(images.requestCount(false), 0)
    }

    // A picture on its way shows neither the picture nor the placeholder.
    function test_loadingShowsNothing() {
        if (images.tlsError() !== "")
            fail("no TLS responder: " + images.tlsError())
        images.servePicture(true, "/slow.png", 24, 12, true)
        const asked = images.requestCount(true)
        const view = imageView({ source: images.httpsUrl("/slow.png") })
        tryCompare(view.image, "status", Image.Loading)
        tryVerify(() => images.requestCount(true) > asked, 10000)
        compare(view.image.status, Image.Loading)
        verify(!view.image.visible)
        verify(!view.placeholder.visible)
        images.releaseHeld(true)
        tryVerify(() => showsPicture(view), 10000)
        fuzzyCompare(view.image.implicitWidth / view.image.implicitHeight, 2, 0.03)
    }

    // Every tile that shows a project picture loads it again when it is replaced and shows
    // the placeholder once it is removed; the tile's source stays.
    function test_replaceAndRemove() {
        Project.addImage(images.picture("shared.png", 20, 10))
        const first = imageView({ source: "shared.png" })
        const second = imageView({ source: "shared.png", x: 300 })
        const other = imageView({ source: images.picture("own.png", 12, 12), x: 600 })
        for (const view of [first, second, other])
            tryVerify(() => showsPicture(view))
        Project.replaceImage("shared.png", images.picture("bigger.png", 40, 30))
        for (const view of [first, second]) {
            tryCompare(view.image, "implicitWidth", 40)
            verify(showsPicture(view))
        }
        Project.removeImage("shared.png")
        for (const view of [first, second]) {
            tryVerify(() => showsPlaceholder(view))
            compare(view.tile.source, "shared.png")
        }
        verify(showsPicture(other))
        // Added again, it shows again.
        Project.addImage(images.picture("shared.png", 18, 9))
        tryCompare(first.image, "implicitWidth", 18)
    }

    // Fill mode by the stretch switch, live.
    function test_fillMode() {
        const view = imageView({ source: images.picture("wide.png", 40, 10) })
        compare(view.image.fillMode, Image.PreserveAspectFit)
        view.tile.stretch = true
        compare(view.image.fillMode, Image.Stretch)
        view.tile.stretch = false
        compare(view.image.fillMode, Image.PreserveAspectFit)
    }

    // Decoded at the tile's whole-pixel size: at once for the first size, then once the tile
    // has settled after being resized.
    function test_decodingSize() {
        const view = imageView({ source: images.picture("large.png", 800, 600),
                                 width: 201, height: 151 })
        compare(view.image.sourceSize, Qt.size(201, 151))
        tryVerify(() => showsPicture(view))
        // The provider covers the asked size with the aspect ratio kept.
        verify(view.image.implicitWidth <= 800 && view.image.implicitWidth >= 201)
        for (let w = 210; w <= 260; w += 10)
            view.tile.width = w
        view.tile.height = 120
        tryCompare(view.image, "sourceSize", Qt.size(260, 120))
        compare(Qt.size(view.image.width, view.image.height), Qt.size(260, 120))
        tryVerify(() => showsPicture(view))
    }

    Component {
        id: bareViewComponent
        TileImageView {}
    }

    // The placeholder's glyph and text sizes follow the height, whole pixels; views below the
    // tiles' smallest size (as a resize passes through) give sizes of 0 and no warnings.
    function test_placeholder_data() {
        return [
            { tag: "300 high", height: 300, glyph: 100, text: 37 },
            { tag: "100 high", height: 100, glyph: 33, text: 12 },
            { tag: "7 high", height: 7, glyph: 2, text: 0 },
            { tag: "1 high", height: 1, glyph: 0, text: 0 },
            { tag: "0 high", height: 0, glyph: 0, text: 0 }
        ]
    }

    function test_placeholder(data) {
        fixture.recordMessages()
        const view = createTemporaryObject(bareViewComponent, testCase,
                                           { tile: imageTile(), width: 200,
                                             height: data.height })
        compare(view.height, data.height)
        verify(view.placeholder.visible)
        verify(Qt.colorEqual(view.placeholder.color, "lightgrey"))
        compare(view.placeholder.radius, 2)
        const glyph = findChild(view, "placeholderGlyph")
        const text = findChild(view, "placeholderText")
        compare(view.glyphPixelSize, data.glyph)
        compare(view.textPixelSize, data.text)
        compare(glyph.visible, data.glyph > 0)
        compare(text.visible, data.text > 0)
        if (data.glyph > 0)
            compare(glyph.font.pixelSize, data.glyph)
        if (data.text > 0) {
            compare(text.font.pixelSize, data.text)
            compare(text.text, "Image not found")
            compare(view.height - (text.y + text.height), 15)
        }
        verify(Qt.colorEqual(glyph.color, "grey"))
        fuzzyCompare(glyph.x + glyph.width / 2, view.width / 2, 1)
        compare(fixture.recordedMessages().filter(m => !m.startsWith("debug")), [])
    }

    // The container's settings request opens the image tile dialog on the tile, once per
    // request, each gone when closed.
    function test_settings() {
        const view = imageView({ source: "..." })
        view.container.openSettings()
        tryVerify(() => fixture.dialogs(view, "ImageTilePropertiesDialog").length === 1)
        const dialog = fixture.dialogs(view, "ImageTilePropertiesDialog")[0]
        compare(dialog.tile, view.tile)
        compare(dialog.title, "Image Tile Properties")
        const watched = fixture.watch(dialog)
        dialog.close()
        tryVerify(() => !fixture.alive(watched))
        verify(!ProjectManager.shouldSave)
    }
}
