import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import zel.serialize
import app.core
import app.dialogs
import app.dashboard

// The project image selector over the real project: the list and its start, adding, replacing
// and removing pictures (good, broken, unreadable and refused files), the preview following the
// registered address, the file dialogs it opens, and the images page that makes it by name.
TestCase {
    id: testCase
    name: "ImageSelector"
    visible: true
    when: windowShown
    width: 800
    height: 600

    Component {
        id: selectorComponent
        ProjectImageSelector {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function clearImages() {
        for (const name of Project.imageNames.slice())
            Project.removeImage(name)
    }

    function init() {
        clearImages()
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        clearImages()
        ProjectManager.shouldSave = false
    }

    function makeSelector(properties) {
        const selector = createTemporaryObject(selectorComponent, testCase, properties ?? {})
        verify(selector)
        return selector
    }

    function part(selector, name) {
        const item = findChild(selector, name)
        verify(item, name)
        return item
    }

    function entries(selector) {
        const combo = selector.combo
        const result = []
        for (let i = 0; i < combo.count; ++i)
            result.push(combo.textAt(i))
        return result
    }

    function previewShown(selector) {
        return part(selector, "previewImage").visible
               && !part(selector, "previewPlaceholder").visible
    }

    function urlOf(name) {
        const category = NameRegistry.map["zel::ImageReference"]
        const held = category ? category.map[name] : null
        return held ? String(held.imageUrl) : ""
    }

    // An empty project: "..." only, Replace and Remove off, the placeholder with its texts.
    function test_emptyProject() {
        const selector = makeSelector()
        compare(entries(selector), ["..."])
        compare(selector.currentImageName, "...")
        compare(part(selector, "replaceImageButton").enabled, false)
        compare(part(selector, "removeImageButton").enabled, false)
        compare(part(selector, "addImageButton").enabled, true)
        compare(part(selector, "addImageButton").text, "Add Image...")
        compare(part(selector, "replaceImageButton").text, "Replace Image...")
        compare(part(selector, "removeImageButton").text, "Remove Image")
        const placeholder = part(selector, "previewPlaceholder")
        verify(placeholder.visible)
        compare(placeholder.radius, 10)
        verify(Qt.colorEqual(placeholder.color, "lightgrey"))
        const area = part(selector, "previewArea")
        compare(Qt.size(area.width, area.height), Qt.size(320, 200))
        compare(part(selector, "previewImage").fillMode, Image.PreserveAspectFit)
        compare(String(selector.previewUrl), "")
        // Laid out as a column the pages it sits in can size by.
        verify(selector.implicitHeight > 200, selector.implicitHeight)
    }

    // The start rule: a stored name is selected and kept; anything else selects "...".
    function test_start_data() {
        return [
            { tag: "stored name", start: "b.png", current: "b.png", index: 2 },
            { tag: "first stored", start: "a.png", current: "a.png", index: 1 },
            { tag: "dots", start: "...", current: "...", index: 0 },
            { tag: "empty", start: "", current: "...", index: 0 },
            { tag: "unknown", start: "c.png", current: "...", index: 0 },
            { tag: "case differs", start: "A.png", current: "...", index: 0 },
            { tag: "file address", start: "file:///tmp/a.png", current: "...", index: 0 }
        ]
    }

    function test_start(data) {
        compare(Project.addImage(images.picture("b.png", 20, 10)), "b.png")
        compare(Project.addImage(images.picture("a.png", 10, 20)), "a.png")
        const selector = makeSelector({ currentImageName: data.start })
        compare(entries(selector), ["...", "a.png", "b.png"])
        compare(selector.combo.currentIndex, data.index)
        compare(selector.currentImageName, data.current)
        compare(part(selector, "removeImageButton").enabled, data.index > 0)
        if (data.index > 0)
            tryVerify(() => previewShown(selector))
        else
            verify(!previewShown(selector))
        // From now on the name follows the entry, whatever it was given.
        selector.combo.currentIndex = data.index === 1 ? 2 : 1
        compare(selector.currentImageName, data.index === 1 ? "b.png" : "a.png")
    }

    // Add selects and shows the picture; a file of the same name from elsewhere replaces its
    // content under one entry; Replace gives new bytes and a new address, Remove goes back to
    // "...". Each choice is told once.
    function test_addReplaceRemove() {
        const selector = makeSelector()
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: selector, signalName: "chosen" })
        const preview = part(selector, "previewImage")

        compare(selector.addImage(images.picture("logo.png", 40, 20, "#ff0000", "one")),
                "logo.png")
        compare(entries(selector), ["...", "logo.png"])
        compare(selector.currentImageName, "logo.png")
        tryVerify(() => previewShown(selector))
        compare(Qt.size(preview.implicitWidth, preview.implicitHeight), Qt.size(40, 20))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "logo.png")
        verify(part(selector, "replaceImageButton").enabled)

        let url = urlOf("logo.png")
        compare(selector.addImage(images.picture("logo.png", 30, 60, "#00ff00", "two")),
                "logo.png")
        compare(entries(selector), ["...", "logo.png"])
        compare(selector.currentImageName, "logo.png")
        verify(urlOf("logo.png") !== url)
        tryCompare(preview, "implicitHeight", 60)
        compare(spy.count, 2)

        url = urlOf("logo.png")
        selector.replaceImage(images.picture("other.jpg", 50, 25))
        compare(entries(selector), ["...", "logo.png"])
        compare(selector.currentImageName, "logo.png")
        verify(urlOf("logo.png") !== url)
        compare(String(selector.previewUrl), urlOf("logo.png"))
        tryCompare(preview, "implicitWidth", 50)
        compare(spy.count, 2)

        selector.removeImage()
        compare(entries(selector), ["..."])
        compare(selector.currentImageName, "...")
        compare(urlOf("logo.png"), "")
        tryVerify(() => part(selector, "previewPlaceholder").visible)
        verify(!preview.visible)
        compare(spy.count, 3)
        compare(spy.signalArguments[2][0], "...")
        verify(!ProjectManager.shouldSave)
    }

    // Adds that store nothing keep the entry that was current and tell no choice; a file that
    // is stored but holds no picture is selected and shows the placeholder.
    function test_badAdd_data() {
        return [
            { tag: "unreadable", file: () => images.unreadable("locked.png"),
              stored: false },
            { tag: "missing", file: () => images.missing("gone.png"), stored: false },
            { tag: "reserved name", file: () => images.picture("dashboard.json", 8, 8),
              stored: false, warning: true },
            { tag: "reserved name, other case", file: () => images.picture("Project.JSON", 8, 8),
              stored: false, warning: true },
            { tag: "not a picture", file: () => images.notAPicture("text.png"), stored: true,
              name: "text.png" },
            { tag: "truncated", file: () => images.truncatedPicture("cut.png"), stored: true,
              name: "cut.png" },
            // Refused files under the name of the stored picture: the stored one stays, the
            // add returns no name.
            { tag: "empty, named like the stored picture", file: () => images.bytesFile(
                  "again/keep.png", ""), stored: false, problem: "the file is empty" },
            { tag: "a folder, named like the stored picture",
              file: () => { images.bytesFile("folder/keep.png/inside", "x");
                            return images.url("folder/keep.png") },
              stored: false, problem: "it is a folder" },
            { tag: "empty", file: () => images.bytesFile("zero.png", ""), stored: false,
              problem: "the file is empty" },
        ]
    }

    function test_badAdd(data) {
        Project.addImage(images.picture("keep.png", 16, 16))
        const selector = makeSelector({ currentImageName: "keep.png" })
        tryVerify(() => previewShown(selector))
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: selector, signalName: "chosen" })
        const file = data.file()
        if (data.warning)
            ignoreWarning(/^\[project\] Refused the image name/)
        const name = selector.addImage(file)
        if (!data.stored) {
            compare(name, "")
            compare(entries(selector), ["...", "keep.png"])
            compare(selector.currentImageName, "keep.png")
            compare(spy.count, 0)
            tryVerify(() => previewShown(selector))
            compare(part(selector, "previewImage").implicitWidth, 16)
            // The user is told which file and why.
            verify(selector.refusal)
            compare(selector.refusal.title, "Picture not added")
            if (data.problem)
                verify(selector.refusal.text.includes(data.problem), selector.refusal.text)
            selector.refusal.close()
            return
        }
        compare(name, data.name)
        compare(selector.currentImageName, data.name)
        compare(spy.count, 1)
        tryCompare(part(selector, "previewImage"), "status", Image.Error)
        verify(part(selector, "previewPlaceholder").visible)
    }

    // Adding in a selector that shows "..." and failing keeps "...".
    function test_badAddFromNothing() {
        const selector = makeSelector()
        compare(selector.addImage(images.unreadable("locked2.png")), "")
        compare(selector.currentImageName, "...")
        selector.refusal.close()
    }

    // A file that cannot be read leaves the picture as it was.
    function test_badReplace() {
        Project.addImage(images.picture("keep.png", 16, 8))
        const selector = makeSelector({ currentImageName: "keep.png" })
        const url = urlOf("keep.png")
        selector.replaceImage(images.unreadable("locked3.png"))
        selector.refusal.close()
        selector.replaceImage(images.missing("gone3.png"))
        selector.refusal.close()
        compare(urlOf("keep.png"), url)
        compare(selector.currentImageName, "keep.png")
        tryVerify(() => previewShown(selector))
        compare(part(selector, "previewImage").implicitWidth, 16)
    }

    // Names the file system allows that mean something in an address.
    function test_specialNames_data() {
        return [
            { tag: "question mark", name: "what?.png" },
            { tag: "hash", name: "no#1.png" },
            { tag: "percent-encoded space", name: "a%20b.png" },
            { tag: "space", name: "a b.png" }
        ]
    }

    function test_specialNames(data) {
        const selector = makeSelector()
        compare(selector.addImage(images.picture(data.name, 12, 24)), data.name)
        compare(selector.currentImageName, data.name)
        tryVerify(() => previewShown(selector))
        compare(part(selector, "previewImage").implicitHeight, 24)
    }

    // The buttons open the file dialog with the title and filter; cancelling changes nothing,
    // accepting adds or replaces.
    function test_fileDialogs() {
        const selector = makeSelector()
        mouseClick(part(selector, "addImageButton"))
        let dialog = selector.fileDialog
        verify(dialog)
        compare(dialog.title, "Add Image")
        compare(dialog.nameFilters, ["Image files (*.bmp *.gif *.jpg *.jpeg *.png)"])
        compare(dialog.fileMode, FileDialog.OpenFile)
        dialog.reject()
        compare(entries(selector), ["..."])
        compare(selector.fileDialog, null)

        mouseClick(part(selector, "addImageButton"))
        dialog = selector.fileDialog
        dialog.selectedFile = images.picture("chosen.png", 20, 20)
        dialog.accepted()
        dialog.close()
        compare(entries(selector), ["...", "chosen.png"])
        compare(selector.currentImageName, "chosen.png")

        const url = urlOf("chosen.png")
        mouseClick(part(selector, "replaceImageButton"))
        dialog = selector.fileDialog
        compare(dialog.title, "Replace Image")
        compare(dialog.nameFilters, ["Image files (*.bmp *.gif *.jpg *.jpeg *.png)"])
        dialog.selectedFile = images.picture("new.bmp", 10, 10)
        dialog.accepted()
        dialog.close()
        verify(urlOf("chosen.png") !== url)
        compare(entries(selector), ["...", "chosen.png"])

        mouseClick(part(selector, "removeImageButton"))
        compare(entries(selector), ["..."])
    }

    // Pictures added elsewhere rebuild the list; the first entry becomes current.
    function test_listFollowsTheProject() {
        Project.addImage(images.picture("a.png", 8, 8))
        const selector = makeSelector({ currentImageName: "a.png" })
        Project.addImage(images.picture("b.png", 8, 8))
        compare(entries(selector), ["...", "a.png", "b.png"])
        compare(selector.currentImageName, "...")
        Project.removeImage("a.png")
        compare(entries(selector), ["...", "b.png"])
    }

    // An addition is a change of the saved project: the change check sees it.
    function test_changeCheckSeesAnAddition() {
        verify(ProjectManager.createNewProject())
        verify(!ProjectManager.isModifiedSinceSave())
        const selector = makeSelector()
        selector.addImage(images.picture("new.png", 8, 8))
        verify(ProjectManager.isModifiedSinceSave())
        verify(ProjectManager.createNewProject())
    }

    // The images page makes the selector by module and name with no properties and gives it
    // its height.
    function test_imagesPage() {
        Project.addImage(images.picture("page.png", 8, 8))
        const page = ZelDialogs.createObject("app.projectsettings", "ImageSettings", testCase,
                                             { visible: false, width: 600, height: 400 })
        verify(page)
        page.visible = true
        verify(page.selector)
        compare(page.selector.currentImageName, "...")
        compare(entries(page.selector), ["...", "page.png"])
        verify(page.selector.implicitHeight > 200)
        verify(page.selector.height >= page.selector.implicitHeight)
        page.destroy()
    }
}
