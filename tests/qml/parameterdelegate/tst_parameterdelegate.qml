import QtQuick
import QtQuick.Layouts
import QtTest
import QtQuick.Controls.Fusion
import app.bottompanel
import app.core
import app.dialogs
import zel.core

TestCase {
    id: testCase

    name: "ParameterDelegate"
    width: 800
    height: 400
    visible: true
    when: windowShown

    Component {
        id: delegateComponent

        ParameterDelegate {}
    }

    Text {
        id: fetchProbe

        y: 300
        textFormat: Text.StyledText
    }

    readonly property string dialogKey: "app.dialogs.ParameterPropertiesDialog"

    function init() {
        AccountManager.activeRole.manualControl = true
        AccountManager.activeRole.editDashboard = false
    }

    function cleanup() {
        fixture.clear()
    }

    function delegate(param, properties) {
        return createTemporaryObject(delegateComponent, testCase,
                                     Object.assign({ param: param }, properties ?? {}))
    }

    // The parameter P = 1 with a description and a colour.
    function described(description, color) {
        const p = fixture.parameter("P", 1)
        const gui = p.createComponent(Parameter.CID_Gui)
        gui.description = description ?? "Feed"
        if (color !== "")
            gui.color = color ?? "#ff0000"
        return p
    }

    function test_layouts_data() {
        return [
            { tag: "edit", layout: 1, kind: "controlLoader", name: false, status: false },
            { tag: "stacked", layout: 2, kind: "stackedLayout", name: true, status: true },
            { tag: "horizontal", layout: 3, kind: "horizontalLayout", name: false,
              status: false },
            { tag: "zero", layout: 0, kind: "" },
            { tag: "four", layout: 4, kind: "" },
            { tag: "minus one", layout: -1, kind: "" },
        ]
    }

    function test_layouts(data) {
        const p = described()
        p.createComponent(Parameter.CID_Binding).expression = "1"
        const d = delegate(p, { layout: data.layout, showControlStatus: true })
        if (data.kind === "") {
            compare(d.item, null)
            compare(d.implicitWidth, 0)
            return
        }
        compare(d.item.objectName, data.kind)
        compare(findChild(d, "nameLabel") !== null, data.name)
        compare(findChild(d, "controlStatusButton") !== null, data.status)
        verify(findChild(d, "textField") !== null)
        // A change of layout builds the new content.
        d.layout = data.layout === 1 ? 3 : 1
        verify(d.item.objectName !== data.kind)
    }

    function test_stackedMatchesTheRow() {
        const p = described()
        const d = delegate(p)
        const r = createTemporaryQmlObject("import app.bottompanel; ParameterDelegateStatic {}",
                                           testCase, "row")
        r.param = p
        compare(d.layout, 2)
        for (const name of ["nameLabel", "descLabel", "textField"]) {
            const a = findChild(d, name)
            const b = findChild(r, name)
            compare(a.implicitWidth, b.implicitWidth, name)
            compare(a.implicitHeight, b.implicitHeight, name)
            compare(String(a.color ?? ""), String(b.color ?? ""), name)
        }
        // Layouts settle their implicit size as they are polished.
        tryCompare(r, "implicitWidth", d.implicitWidth)
        tryCompare(r, "implicitHeight", d.implicitHeight)
        verify(d.implicitWidth > findChild(d, "textField").implicitWidth)
        compare(findChild(d, "nameLabel").text, "P")

        // Without the name only the description and the control remain.
        d.showName = false
        compare(findChild(d, "nameLoader").item, null)
        verify(!findChild(d, "nameLoader").visible)
        tryVerify(() => findChild(d, "nameLabel") === null)
        verify(findChild(d, "descLabel") !== null)
        verify(findChild(d, "textField") !== null)
    }

    function test_horizontalLabel_data() {
        const red = "<font color=\"#ff0000\">P</font>"
        return [
            { tag: "both, coloured", name: true, desc: true, text: "<p>Feed (" + red + ")" },
            { tag: "both, colours off", name: true, desc: true, colorLabels: false,
              text: "<p>Feed (P)" },
            { tag: "both, no description", name: true, desc: true, description: "",
              text: "P" },
            { tag: "name only, coloured", name: true, desc: false, text: red },
            { tag: "name only, no colour", name: true, desc: false, color: "", text: "P" },
            { tag: "name only, colours off", name: true, desc: false, colorLabels: false,
              text: "P" },
            { tag: "description only", name: false, desc: true, text: "Feed" },
            { tag: "description only, empty", name: false, desc: true, description: "",
              text: "" },
            { tag: "neither", name: false, desc: false, text: "" },
        ]
    }

    function test_horizontalLabel(data) {
        const p = described(data.description, data.color)
        const d = delegate(p, { layout: 3, showName: data.name, showDescription: data.desc,
                                colorLabels: data.colorLabels ?? true, width: 400 })
        const label = findChild(d, "horizontalLabel")
        compare(label.text, data.text)
        compare(label.visible, data.text !== "")
        verify(Qt.colorEqual(label.color, d.textColor))
        // The control fills only while neither name nor description is asked for.
        const loader = findChild(d, "controlLoader")
        const fills = !data.name && !data.desc
        compare(loader.Layout.fillWidth, fills)
        compare(loader.Layout.maximumWidth, fills ? Number.POSITIVE_INFINITY : 2 * d.controlWidth)
        if (fills)
            compare(loader.width, 400)
        else
            verify(loader.width <= 2 * d.controlWidth)
        compare(loader.x + loader.width, 400)
    }

    function test_horizontalLabelEscapes() {
        const url = "http://127.0.0.1:" + http.port
        fetchProbe.text = "<img src=\"" + url + "/probe.png\">"
        const p = described("a < b & <b>c</b><img src=\"" + url + "/x.png\">")
        const d = delegate(p, { layout: 3, width: 600 })
        const label = findChild(d, "horizontalLabel")
        compare(label.textFormat, Text.StyledText)
        compare(label.text, "<p>a &lt; b &amp; &lt;b&gt;c&lt;/b&gt;&lt;img src=&quot;" + url
                + "/x.png&quot;&gt; (<font color=\"#ff0000\">P</font>)")
        tryVerify(() => http.requests("/probe.png") > 0)
        waitForRendering(d)
        compare(http.requests("/x.png"), 0)
    }

    function test_horizontalToolTipOnlyWhenElided() {
        const p = described("A description that is far too long for the narrow label")
        const d = delegate(p, { layout: 3, width: 140 })
        const label = findChild(d, "horizontalLabel")
        const tip = findChild(d, "labelToolTip")
        verify(label.elided)
        compare(tip.text, label.text)
        mouseMove(label, 5, 5)
        tryCompare(tip, "visible", true)
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
        tryCompare(tip, "visible", false)
        d.width = 780
        verify(!label.elided)
        mouseMove(label, 5, 5)
        verify(findChild(d, "labelMouseArea").containsMouse)
        compare(tip.visible, false)
    }

    function test_dialogClicks_data() {
        return [
            { tag: "stacked, any role", layout: 2, area: "nameMouseArea", edit: false,
              opens: true },
            { tag: "horizontal, editDashboard", layout: 3, area: "labelMouseArea", edit: true,
              opens: true },
            { tag: "horizontal, without editDashboard", layout: 3, area: "labelMouseArea",
              edit: false, opens: false },
        ]
    }

    function test_dialogClicks(data) {
        AccountManager.activeRole.editDashboard = data.edit
        const d = delegate(described(), { layout: data.layout, width: 400 })
        delete ZelDialogs.componentCache[dialogKey]
        fixture.recordMessages()
        mouseClick(findChild(d, data.area))
        compare(ZelDialogs.componentCache.hasOwnProperty(dialogKey), data.opens)
    }

    function test_withoutParameter() {
        for (const layout of [1, 2, 3]) {
            const d = delegate(null, { layout: layout })
            verify(d.enabled)
            verify(!d.writable)
            compare(findChild(d, "controlLoader").item, null)
            if (layout === 2) {
                compare(findChild(d, "nameLabel").text, "")
                // No dialog for a missing parameter.
                delete ZelDialogs.componentCache[dialogKey]
                mouseClick(findChild(d, "nameMouseArea"))
                verify(!ZelDialogs.componentCache.hasOwnProperty(dialogKey))
            }
            if (layout === 3)
                verify(!findChild(d, "horizontalLabel").visible)
        }
    }

    function test_writableNeedsAParameter() {
        const p = fixture.parameter("P", 1)
        const d = delegate(p, { layout: 1 })
        verify(d.writable)
        d.param = null
        verify(!d.writable)
        d.param = p
        d.allowEditing = false
        verify(!d.writable)
        compare(findChild(d, "textField").readOnly, true)
    }

    function test_editLayoutTakesTheGivenSize() {
        const d = delegate(fixture.parameter("P", 1), { layout: 1 })
        const field = findChild(d, "textField")
        compare(d.implicitWidth, field.implicitWidth)
        d.width = 200
        compare(field.width, 200)
    }
}
