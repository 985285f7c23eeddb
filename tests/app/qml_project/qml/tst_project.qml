import QtQuick
import QtTest
import app.core
import zel.serialize

// A load pass as the main window runs it: the QML handler reads "project.json" before the
// project's own slot fills the listed pictures, which then reach an Image through the
// "images" provider.
TestCase {
    id: root
    name: "Project"
    when: windowShown
    width: 400
    height: 400

    property var namesInHandler: []
    property int passes: 0

    Connections {
        target: ProjectManager
        function onLoadFromZip(storage) {
            root.passes += 1
            JsonContext.fromJson(Project, JSON.parse(storage.read("project.json").toString()))
            root.namesInHandler = Project.imageNames
        }
    }

    Image {
        id: image
        cache: false
    }

    Image {
        id: small
        cache: false
        sourceSize.width: 100
        sourceSize.height: 100
    }

    function test_loadPassFillsImages() {
        compare(ProjectManager.loadProjectFromZip(projectFile), ProjectManager.LoadOk)
        compare(root.passes, 1)
        compare(root.namesInHandler, ["logo.png"])
        compare(Project.description, "Loaded in QML")
        compare(Project.imageNames, ["logo.png"])

        // Views find the URL by name; the bytes are there, so the picture loads.
        const url = NameRegistry.map["zel::ImageReference"].map["logo.png"].imageUrl
        verify(String(url).startsWith("image://images/logo.png?"), String(url))
        image.source = url
        tryCompare(image, "status", Image.Ready)
        compare(image.sourceSize, Qt.size(400, 200))
        compare(image.implicitWidth, 400)

        // Asked for less in both directions: decoded covering 100x100.
        small.source = url
        tryCompare(small, "status", Image.Ready)
        compare(small.implicitWidth, 200)
        compare(small.implicitHeight, 100)
    }
}
