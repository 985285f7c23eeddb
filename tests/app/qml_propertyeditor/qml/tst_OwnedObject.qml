import QtQuick
import QtQuick.Controls
import QtTest
import app.components
import app.core
import app.propertyeditor
import zel.serialize
import zel.utils
import doc.help

// The editor of an owned sub-object over a real balance and its real connections: the bar's
// state in view state, the nested editor, and the chooser's swap of the connection.
TestCase {
    id: testCase
    name: "OwnedObject"
    visible: true
    when: windowShown
    width: 900
    height: 900

    ViewState.state: ViewStateStorage {}

    Component {
        id: editorComponent
        PropertyEditObject {
            width: 800
            property: "connection"
        }
    }

    Component {
        id: propertyEditorComponent
        PropertyEditor {
            width: 800
        }
    }

    function findAll(root, test, found) {
        found = found ?? []
        const children = root?.children ?? []
        for (let i = 0; i < children.length; ++i) {
            if (test(children[i]))
                found.push(children[i])
            findAll(children[i], test, found)
        }
        return found
    }

    function named(root, name) {
        return findAll(root, item => item.objectName === name)[0] ?? null
    }

    function make(json) {
        const object = JsonContext.newContext().constructFromJson("", json, testCase)
        verify(object, JSON.stringify(json))
        return object
    }

    // A balance over a connection of `kind`, or none.
    function balance(kind) {
        const device = make({ "@type": "zel::SartoriusCubis" })
        if (kind) {
            device.connection = make({ "@type": kind })
            compare(ZelQml.objectClassName(device.connection), kind)
        }
        return device
    }

    function editorOn(target, writable) {
        const editor = createTemporaryObject(editorComponent, testCase, {
            target: target,
            propertyData: writable === false ? { writable: false }
                                             : ZelQml.propertyData(target, "connection")
        })
        verify(editor)
        return editor
    }

    function init() {
        ProjectManager.shouldSave = false
    }

    function test_chooser_data() {
        return [
            { tag: "tcp", kind: "zel::TcpConnection", writable: true, index: 0, shown: true },
            { tag: "serial", kind: "zel::SerialConnection", writable: true, index: 1,
              shown: true },
            { tag: "none", kind: "", writable: true, index: 2, shown: true },
            { tag: "read-only", kind: "zel::TcpConnection", writable: false, index: 0,
              shown: false },
        ]
    }

    // The catalogue's classes by their descriptions, then "(none)"; the entry follows the class
    // in place; a read-only property gets no chooser.
    function test_chooser(data) {
        const editor = editorOn(balance(data.kind), data.writable)
        const chooser = named(editor, "propertyEditObjectChooser")
        compare(chooser.visible, data.shown)
        const texts = []
        for (let i = 0; i < chooser.count; ++i)
            texts.push(chooser.textAt(i))
        compare(texts, ["TCP Connection", "Serial Connection", "(none)"])
        compare(chooser.currentIndex, data.index)
        compare(named(editor, "propertyEditObjectBar").text, editor.description)
    }

    // The `inline` hint opens the bar until the user closes it; closed stays closed for this
    // object and property in a rebuilt editor, not for another object.
    function test_expandedState() {
        const first = balance("zel::TcpConnection")
        const second = balance("zel::TcpConnection")
        let editor = editorOn(first)
        let bar = named(editor, "propertyEditObjectBar")
        verify(bar.checked)
        mouseClick(bar)
        verify(!bar.checked)
        compare(editor.ViewState.get(first, "_expanded_connection"), false)
        editor.destroy()
        editor = editorOn(first)
        verify(!named(editor, "propertyEditObjectBar").checked)
        verify(named(editorOn(second), "propertyEditObjectBar").checked)
    }

    // Open and holding an object: the nested editor of that object at (10, 8) beside its guide
    // line; closed, or holding nothing, no nested editor at all.
    function test_nestedEditor() {
        const device = balance("zel::TcpConnection")
        const editor = editorOn(device)
        const nested = named(editor, "propertyEditObjectNested")
        tryVerify(() => nested.item !== null)
        const inner = findAll(nested.item, item => item.target !== undefined
                              && item.displayModel !== undefined)[0]
        verify(inner)
        compare(inner.target, device.connection)
        compare(inner.x, 10)
        compare(inner.y, 8)
        const guide = named(nested.item, "propertyEditObjectGuide")
        compare(guide.x, 2)
        compare(guide.width, 1)
        compare(guide.opacity, 0.5)
        compare(guide.height, nested.item.height)
        compare(nested.item.implicitHeight, inner.implicitHeight + 8)

        mouseClick(named(editor, "propertyEditObjectBar"))
        compare(nested.item, null)
        mouseClick(named(editor, "propertyEditObjectBar"))
        verify(nested.item !== null)
        device.connection = null
        compare(nested.item, null)
    }

    function test_swap_data() {
        return [
            { tag: "serial for tcp", from: "zel::TcpConnection", index: 1,
              to: "zel::SerialConnection" },
            { tag: "none", from: "zel::TcpConnection", index: 2, to: "" },
            { tag: "tcp into nothing", from: "", index: 0, to: "zel::TcpConnection" },
        ]
    }

    // A choice builds the new object as the target's child, switches the property, deletes the
    // old object afterwards and marks the project, also where the rows below mark nothing.
    function test_swap(data) {
        const device = balance(data.from)
        const old = device.connection
        const editor = editorOn(device)
        editor.modifiesProject = false
        const chooser = named(editor, "propertyEditObjectChooser")
        chooser.activated(data.index)
        const made = device.connection
        if (data.to === "")
            compare(made, null)
        else
            compare(ZelQml.objectClassName(made), data.to)
        verify(ProjectManager.shouldSave)
        compare(chooser.currentIndex, data.index)
        if (old) {
            // Still alive while the property switches; gone with the deferred deletions.
            compare(ZelQml.objectClassName(old), data.from)
            tryVerify(() => ZelQml.objectClassName(old) === "")
        }
        const nested = named(editor, "propertyEditObjectNested")
        compare(nested.item !== null, data.to !== "")
        if (!made)
            return
        // The new object is the device's child: it goes with the device.
        editor.destroy()
        ZelQml.objectDeleteLater(device)
        tryVerify(() => ZelQml.objectClassName(made) === "")
    }

    // Choosing the class in place keeps the object and its settings; a class that cannot be
    // made keeps the old object too, and neither marks the project.
    function test_keepsTheObject_data() {
        return [
            { tag: "same class", choose: () => 0 },
            { tag: "no factory", className: "zel::NoSuchConnection" },
        ]
    }

    function test_keepsTheObject(data) {
        const device = balance("zel::TcpConnection")
        const old = device.connection
        old.objectName = "kept"
        const editor = editorOn(device)
        if (data.className)
            verify(!editor.replaceWith(data.className))
        else
            named(editor, "propertyEditObjectChooser").activated(data.choose())
        compare(device.connection, old)
        compare(device.connection.objectName, "kept")
        verify(!ProjectManager.shouldSave)
        compare(named(editor, "propertyEditObjectChooser").currentIndex, 0)
    }

    // The property editor takes this editor for a sub-object property with classes to choose.
    function test_loadedByThePropertyEditor() {
        const device = balance("zel::TcpConnection")
        const editor = createTemporaryObject(propertyEditorComponent, testCase,
                                             { target: device })
        tryVerify(() => named(editor, "propertyEditObjectBar") !== null)
        compare(named(editor, "propertyEditObjectChooser").visible, true)
    }
}
