import QtQuick
import QtTest
import FusionTweaks
import app.core
import app.dialogs
import zel.core

TestCase {
    id: testCase

    name: "PropertyEditorDialog"
    width: 800
    height: 700
    visible: true
    when: windowShown

    property var dialog: null

    Component {
        id: spyComponent

        SignalSpy {
            signalName: "closed"
        }
    }

    function init() {
        AccountManager.activeRole.editDashboard = true
    }

    function cleanup() {
        if (dialog)
            dialog.close()
        dialog = null
        fixture.clear()
    }

    function controller() {
        return fixture.controller(fixture.parameter("In", 1), fixture.parameter("Out", 2),
                                  fixture.parameter("Sp", 3))
    }

    function open(target, right) {
        dialog = ZelDialogs.showPropertyEditorDialog(testCase, target, "Controller Properties",
                                                     undefined, undefined, right)
        verify(dialog)
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function test_frame() {
        const c = controller()
        const d = open(c)
        compare(d.title, "Controller Properties")
        compare(d.standardButtons, Dialog.Close)
        verify(d.resizable)
        verify(d.modal)
        const editor = findChild(d.contentItem, "editorLoader").item
        verify(editor)
        compare(editor.target, c)
        verify(editor.enabled)
        // Sized by its editor until resized.
        const scroll = findChild(d.contentItem, "editorScroll")
        compare(scroll.implicitHeight, editor.implicitHeight)
        compare(scroll.implicitWidth, editor.implicitWidth)
    }

    // The editor row of `property` under `item`, found by walking the items.
    function editorRow(item, property) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.property === property && child.target !== undefined)
                return child
            const found = editorRow(child, property)
            if (found)
                return found
        }
        return null
    }

    // An edit made in the dialog stays after Close; the dialog goes.
    function test_editsStay() {
        const parameter = fixture.parameter("Feed", 1)
        const d = open(parameter)
        const spy = createTemporaryObject(spyComponent, testCase, { target: d })
        const row = editorRow(findChild(d.contentItem, "editorLoader").item, "name")
        verify(row)
        const field = findChild(row, "propertyEditTextField")
        field.text = "Return"
        field.editingFinished()
        compare(parameter.name, "Return")
        d.close()
        tryCompare(spy, "count", 1)
        dialog = null
        compare(parameter.name, "Return")
    }

    function test_requiredRight_data() {
        return [
            { tag: "none asked", right: undefined, has: false, enabled: true },
            { tag: "held", right: "editDashboard", has: true, enabled: true },
            { tag: "not held", right: "editDashboard", has: false, enabled: false },
        ]
    }

    function test_requiredRight(data) {
        AccountManager.activeRole.editDashboard = data.has
        const d = open(controller(), data.right)
        const editor = findChild(d.contentItem, "editorLoader").item
        compare(editor.enabled, data.enabled)
        if (data.right) {
            AccountManager.activeRole.editDashboard = !data.has
            compare(editor.enabled, !data.enabled)
        }
    }
}
