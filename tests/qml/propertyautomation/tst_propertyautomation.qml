import QtQuick
import QtTest
import FusionTweaks
import app.core
import app.dialogs
import zel.core

TestCase {
    id: testCase

    name: "ObjectPropertySettings"
    width: 800
    height: 700
    visible: true
    when: windowShown

    property var dialog: null

    function init() {
        AccountManager.activeRole.hardwareConfiguration = true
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

    function open(target, property) {
        dialog = ZelDialogs.customDialogHelper(testCase, "app.dialogs", "ObjectPropertySettings",
                                               { target: target, property: property })
        verify(dialog)
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function combo() {
        return findChild(dialog.contentItem, "automationCombo")
    }

    function editor() {
        return findChild(dialog.contentItem, "automationEditor")
    }

    // Chooses entry `index` as the user does.
    function choose(index) {
        combo().activated(index)
    }

    function test_title() {
        open(controller(), "simExpression")
        compare(dialog.title, "Automation for \"simExpression\"")
        compare(dialog.standardButtons, Dialog.Close)
    }

    // None, then a binding with its editor, then a parameter with its row, outside any list.
    function test_choices() {
        const c = controller()
        const list = PropertyBindingHelper.list(c)
        verify(list)
        open(c, "simSystemRcTime")
        compare(combo().currentIndex, 0)
        compare(editor().item, null)
        choose(1)
        const binding = list.get("simSystemRcTime")
        verify(binding instanceof PropertyBinding)
        compare(dialog.automationObject, binding)
        compare(combo().currentIndex, 1)
        verify(editor().item)
        compare(editor().item.target, binding)
        choose(2)
        const parameter = list.get("simSystemRcTime")
        verify(parameter instanceof Parameter)
        compare(combo().currentIndex, 2)
        tryVerify(() => editor().item !== null)
        verify(String(editor().source).endsWith("/ListDelegateEditParameter.qml"),
               String(editor().source))
        verify(editor().item.parameter === parameter)
        verify(!editor().item.model)
        verify(editor().item.enabled)
        choose(0)
        compare(list.get("simSystemRcTime"), null)
        compare(combo().currentIndex, 0)
        compare(editor().item, null)
    }

    // Re-choosing the kind in place keeps it (and a binding's expression).
    function test_sameKindKeeps() {
        const c = controller()
        const list = PropertyBindingHelper.list(c)
        const binding = list.createBinding("simSystemRcTime")
        binding.expression = "2*3"
        open(c, "simSystemRcTime")
        compare(combo().currentIndex, 1)
        choose(1)
        compare(list.get("simSystemRcTime"), binding)
        compare(binding.expression, "2*3")
        compare(combo().currentIndex, 1)
    }

    // Changes of the list made elsewhere show at once.
    function test_followsList() {
        const c = controller()
        const list = PropertyBindingHelper.list(c)
        open(c, "simSystemRcTime")
        list.createBinding("simSystemRcTime")
        compare(combo().currentIndex, 1)
        list.remove("simSystemRcTime")
        compare(combo().currentIndex, 0)
        compare(editor().item, null)
    }

    function test_rights() {
        const c = controller()
        open(c, "simSystemRcTime")
        verify(combo().enabled)
        PropertyBindingHelper.list(c).createBinding("simSystemRcTime")
        verify(editor().item.enabled)
        AccountManager.activeRole.hardwareConfiguration = false
        verify(!combo().enabled)
        verify(!editor().item.enabled)
    }

    // A target without a list, or one that goes while open: None, no editor, nothing changes.
    function test_withoutList() {
        open(testCase, "width")
        compare(dialog.bindingList, null)
        compare(combo().currentIndex, 0)
        choose(1)
        compare(combo().currentIndex, 0)
        compare(editor().item, null)
        dialog.close()

        const c = controller()
        PropertyBindingHelper.list(c).createBinding("simSystemRcTime")
        open(c, "simSystemRcTime")
        compare(combo().currentIndex, 1)
        fixture.clear()
        compare(dialog.bindingList, null)
        compare(combo().currentIndex, 0)
        compare(editor().item, null)
    }
}
