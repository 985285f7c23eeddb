import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "BackgroundStyle"

    Component {
        id: pageComponent

        Item {
            property alias child: child

            Item { id: child }
        }
    }

    Component {
        id: styleComponent

        BackgroundStyle {}
    }

    Component {
        id: spyComponent

        SignalSpy { signalName: "colorChanged" }
    }

    function test_attached() {
        const page = createTemporaryObject(pageComponent, testCase)
        // Reading a page that never set it: no colour.
        verify(!page.BackgroundStyle.valid)
        const spy = createTemporaryObject(spyComponent, testCase, { target: page.BackgroundStyle })
        page.BackgroundStyle.color = "#202020"
        verify(page.BackgroundStyle.valid)
        verify(Qt.colorEqual(page.BackgroundStyle.color, "#202020"))
        compare(spy.count, 1)
        page.BackgroundStyle.color = "#202020"
        compare(spy.count, 1)
        // Nothing is inherited.
        verify(!page.child.BackgroundStyle.valid)
        page.BackgroundStyle.color = "transparent"
        verify(page.BackgroundStyle.valid)
        compare(spy.count, 2)
    }

    function test_element() {
        const style = createTemporaryObject(styleComponent, testCase)
        verify(!style.valid)
        style.color = "steelblue"
        verify(style.valid)
    }
}
