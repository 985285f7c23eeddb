import QtQuick
import QtQuick.Templates as T
import QtTest
import FusionTweaks

TestCase {
    id: testCase
    name: "FusionTweaksControls"
    width: 400
    height: 300
    when: windowShown

    Component {
        id: textControlsComponent

        Item {
            property alias label: label
            property alias field: field
            property alias area: area

            Label { id: label; text: "Flow" }
            TextField { id: field; text: "1.5" }
            TextArea { id: area; text: "notes" }
        }
    }

    Component {
        id: popupComponent

        Popup {
            width: 100
            height: 100
            Label { text: "inside" }
        }
    }

    Component {
        id: dialogComponent

        Dialog {
            width: 100
            height: 100
        }
    }

    Component {
        id: windowComponent

        Window {
            property alias popup: windowPopup
            property alias label: windowLabel
            property alias child: childWindow

            width: 200
            height: 200

            Label { id: windowLabel }
            Popup {
                id: windowPopup

                property alias label: popupLabel

                Label { id: popupLabel }
            }
            Window {
                id: childWindow

                property alias label: childLabel

                Label { id: childLabel }
            }
        }
    }

    Component {
        id: toolTipComponent

        ToolTip {}
    }

    Component {
        id: attachedToolTipComponent

        Item {
            width: 20
            height: 20
            ToolTip.text: "attached"
            ToolTip.delay: 200
            ToolTip.timeout: 100
        }
    }

    Component {
        id: plainTextComponent

        Text {}
    }

    function renderTypes(controls) {
        return [controls.label.renderType, controls.field.renderType, controls.area.renderType]
    }

    function test_textControlsRenderNativelyAtScaleOne() {
        const controls = createTemporaryObject(textControlsComponent, testCase)
        compare(renderTypes(controls), [Text.NativeRendering, Text.NativeRendering,
                                        Text.NativeRendering])
    }

    function test_renderRule_data() {
        return [
            { tag: "double", scale: 2, native: false },
            { tag: "one-eighth", scale: 0.125, native: false },
            { tag: "zero", scale: 0, native: false },
            { tag: "negative", scale: -1, native: false },
            { tag: "nan", scale: NaN, native: false },
            { tag: "one", scale: 1, native: true },
        ]
    }

    function test_renderRule(data) {
        const controls = createTemporaryObject(textControlsComponent, testCase)
        controls.HierarchyProperties.scale = data.scale
        const expected = data.native ? Text.NativeRendering : Text.QtRendering
        compare(renderTypes(controls), [expected, expected, expected])
    }

    function test_scaleBackToExactlyOne() {
        const controls = createTemporaryObject(textControlsComponent, testCase)
        controls.HierarchyProperties.scale = 2
        compare(controls.label.renderType, Text.QtRendering)
        // Eight wheel notches of one eighth down: exactly 1 again.
        for (let i = 0; i < 8; ++i)
            controls.HierarchyProperties.scale -= 0.125
        compare(controls.HierarchyProperties.scale, 1)
        compare(renderTypes(controls), [Text.NativeRendering, Text.NativeRendering,
                                        Text.NativeRendering])
    }

    function test_labelColours() {
        const controls = createTemporaryObject(textControlsComponent, testCase)
        verify(Qt.colorEqual(controls.label.color, controls.label.palette.windowText))
        verify(Qt.colorEqual(controls.label.linkColor, controls.label.palette.link))
    }

    function test_throughPopupsAndWindows() {
        const window = createTemporaryObject(windowComponent, testCase)
        window.HierarchyProperties.scale = 2
        compare(window.label.HierarchyProperties.scale, 2)
        compare(window.popup.HierarchyProperties.scale, 2)
        compare(window.popup.label.HierarchyProperties.scale, 2)
        compare(window.popup.label.renderType, Text.QtRendering)
        // A window shown on top of another takes its scale.
        compare(window.child.HierarchyProperties.scale, 2)
        compare(window.child.label.renderType, Text.QtRendering)

        window.popup.HierarchyProperties.scale = 3
        compare(window.popup.label.HierarchyProperties.scale, 3)
        compare(window.label.HierarchyProperties.scale, 2)
    }

    function test_popupWithoutWindow() {
        const popup = createTemporaryObject(popupComponent, null)
        compare(popup.HierarchyProperties.scale, 1)
        popup.HierarchyProperties.scale = 2
        compare(popup.contentChildren[0].HierarchyProperties.scale, 2)
        compare(popup.contentChildren[0].renderType, Text.QtRendering)
    }

    function dimmerColours(popup) {
        const colours = []
        const overlay = testCase.T.Overlay.overlay
        for (let i = 0; i < overlay.children.length; ++i) {
            const child = overlay.children[i]
            if (child !== popup.background.parent && child.color !== undefined)
                colours.push(child.color.toString())
        }
        return colours
    }

    function test_overlay_data() {
        return [
            { tag: "popup-modal", component: popupComponent, modal: true },
            { tag: "popup-modeless", component: popupComponent, modal: false },
            { tag: "dialog-modal", component: dialogComponent, modal: true },
            { tag: "dialog-modeless", component: dialogComponent, modal: false },
        ]
    }

    function test_overlay(data) {
        const popup = createTemporaryObject(data.component, testCase,
                                            { modal: data.modal, dim: true })
        popup.open()
        tryVerify(() => popup.opened)
        const colours = dimmerColours(popup)
        compare(colours.length, 1)
        // Modal: black at 0x60 alpha; modeless: the base style's own dimmer.
        if (data.modal)
            verify(Qt.colorEqual(colours[0], "#60000000"), colours[0])
        else
            verify(!Qt.colorEqual(colours[0], "#60000000"), colours[0])
        popup.close()
        tryVerify(() => !popup.visible)
    }

    function test_toolTipForcesItsTimes() {
        const tip = createTemporaryObject(toolTipComponent, testCase)
        compare(tip.delay, 1000)
        compare(tip.timeout, 5000)
        compare(tip.z, 3)
        tip.delay = 200
        tip.timeout = 100
        compare(tip.delay, 1000)
        compare(tip.timeout, 5000)
    }

    function test_attachedToolTipIsTheStyles() {
        const item = createTemporaryObject(attachedToolTipComponent, testCase)
        item.ToolTip.visible = true
        const tip = item.ToolTip.toolTip
        // The shared tool tip takes the attached values on each show, and sets them back.
        compare(tip.contentItem.textFormat, Text.MarkdownText)
        compare(tip.delay, 1000)
        compare(tip.timeout, 5000)
        // Not shown before the delay has passed.
        verify(!tip.visible)
        tryVerify(() => tip.visible, 5000)
        item.ToolTip.visible = false
        tryVerify(() => !tip.visible)
    }

    function test_toolTipWidth_data() {
        return [
            { tag: "short", text: "Flow in kg/h", wraps: false },
            { tag: "long", text: "word ".repeat(200), wraps: true },
        ]
    }

    function test_toolTipWidth(data) {
        const tip = createTemporaryObject(toolTipComponent, testCase, { text: data.text })
        const content = tip.contentItem
        compare(content.wrapMode, Text.Wrap)
        if (data.wraps) {
            verify(content.implicitWidth > 480)
            compare(tip.contentWidth, 480)
        } else {
            verify(content.implicitWidth < 480)
            compare(tip.contentWidth, content.implicitWidth)
        }
        // Laid out at its content width, the long text runs over several lines.
        const oneLine = createTemporaryObject(toolTipComponent, testCase, { text: "word" })
        compare(content.width, tip.contentWidth)
        compare(content.contentHeight > 2 * oneLine.contentItem.contentHeight, data.wraps)
    }

    function test_toolTipMarkdown() {
        const tip = createTemporaryObject(toolTipComponent, testCase,
                                          { text: "**Flow** in *kg/h*" })
        const plain = createTemporaryObject(plainTextComponent, testCase,
                                            { text: tip.text, font: tip.font,
                                              textFormat: Text.PlainText })
        // The markup is formatting, not characters: the rendered text is narrower.
        verify(tip.contentItem.implicitWidth < plain.implicitWidth)
        compare(tip.contentItem.color, tip.palette.toolTipText)
    }

    function test_toolTipNeverFetchesRemoteImages() {
        const tip = createTemporaryObject(toolTipComponent, testCase,
                                          { text: "Pump ![a](" + imageServer.url + "/tip.png)" })
        verify(tip.contentItem.implicitWidth > 0)
        // The same Markdown in a plain text item does reach the network; requests are served in
        // order, so once that one has arrived the tool tip's would have too.
        const plain = createTemporaryObject(plainTextComponent, testCase,
                                            { textFormat: Text.MarkdownText,
                                              text: "Pump ![a](" + imageServer.url + "/text.png)" })
        verify(plain.implicitWidth > 0)
        tryVerify(() => imageServer.paths.indexOf("/text.png") >= 0, 10000)
        compare(imageServer.paths.indexOf("/tip.png"), -1)
    }

    function test_toolTipImages_data() {
        return [
            { tag: "http", text: "Pump ![logo](http://127.0.0.1:9/logo.png)", kept: false },
            { tag: "https-reference", text: "![logo][l]\n\n[l]: https://example.org/l.png",
              kept: false },
            { tag: "scheme-relative", text: "![a](//example.org/a.png)", kept: false },
            { tag: "file-with-host", text: "![a](file://server/share/a.png)", kept: false },
            { tag: "qrc", text: "Pump ![i](qrc:/FusionTweaks/i.png)", kept: true },
            { tag: "file", text: "Pump ![i](file:///tmp/i.png)", kept: true },
            { tag: "image-provider", text: "Pump ![i](image://icons/shield)", kept: true },
            { tag: "relative", text: "Pump ![i](images/i.png)", kept: true },
        ]
    }

    function test_toolTipImages(data) {
        // The local images of the table do not exist: loading them fails, as it may.
        if (data.kept)
            ignoreWarning(/QQuickText: (Cannot open|Invalid image provider): /)
        const tip = createTemporaryObject(toolTipComponent, testCase, { text: data.text })
        const shown = tip.contentItem.text
        if (data.kept) {
            compare(shown, data.text)
        } else {
            verify(shown.indexOf("//") < 0, shown)
            verify(shown.indexOf("Pump") >= 0 || data.text.indexOf("Pump") < 0, shown)
        }
    }
}
