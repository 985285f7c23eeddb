import QtQuick
import QtTest
import zel.core

Item {
    id: root
    width: 200
    height: 100

    property var flow: Context.paramMap.Flow
    property var gui: flow.createComponent(Parameter.CID_Gui)
    property double clock: 1000

    Loader {
        id: loader
        active: false
        sourceComponent: Text {
            property int changes: 0
            text: root.gui.display
            onTextChanged: changes++
        }
    }

    Component {
        id: extraLabel
        Text { text: root.gui.display }
    }

    // Moves the test clock on, far enough for poll to follow at once.
    function advance(seconds) {
        clock += seconds
        probe.setTime(clock)
    }

    TestCase {
        name: "ParamDisplay"
        when: windowShown

        function init() {
            root.gui.unit = ""
            Units.displayUnitMap = ""
            root.advance(10)
            root.flow.value = 0
            loader.active = true
            tryCompare(loader, "status", Loader.Ready)
            wait(0)
        }

        function cleanup() {
            loader.active = false
            wait(0)
        }

        function test_textFollowsValue() {
            compare(loader.item.text, "0.00")
            root.advance(1)
            root.flow.value = 1.5
            compare(loader.item.text, "1.50")
            root.gui.displayDecimals = 1
            compare(loader.item.text, "1.5")
            root.gui.displayDecimals = 2
        }

        function test_listenerCounting() {
            compare(probe.listeners(root.gui), 1)
            compare(probe.pollReceivers(root.flow), 1)
            const second = createTemporaryObject(extraLabel, root)
            compare(probe.listeners(root.gui), 2)
            compare(second.text, loader.item.text)
            second.destroy()
            wait(0)
            compare(probe.listeners(root.gui), 1)

            loader.active = false
            tryVerify(() => probe.listeners(root.gui) === 0)
            // The poll connection goes with the queued update.
            tryVerify(() => probe.pollReceivers(root.flow) === 0)
            // Nobody listens: reading formats the current value.
            root.advance(1)
            root.flow.value = 4
            compare(root.gui.display, "4.00")
        }

        function test_pollRateLimit() {
            const label = loader.item
            label.changes = 0
            root.advance(1)
            root.flow.value = 1
            compare(label.text, "1.00")
            compare(label.changes, 1)
            // Within a quarter second poll holds back; the burst arrives as one change.
            root.advance(0.1)
            root.flow.value = 2
            root.flow.value = 3
            root.flow.value = 4
            compare(root.flow.value, 4)
            compare(label.text, "1.00")
            compare(label.changes, 1)
            tryCompare(label, "text", "4.00")
            compare(label.changes, 2)
        }

        function test_unitAndTypedText() {
            root.advance(1)
            root.flow.value = 1.5
            root.gui.unit = "bar"
            compare(loader.item.text, "1.50")
            Units.displayUnitMap = "bar : kPa"
            compare(root.gui.displayUnit, "kPa")
            compare(loader.item.text, "150.00")
            root.advance(1)
            root.gui.display = "250"
            compare(root.flow.value, 2.5)
            compare(loader.item.text, "250.00")
            root.advance(1)
            root.gui.display = "100 * 3"
            compare(root.flow.value, 3)
        }
    }
}
