import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "CmdHttp"
    visible: true
    when: windowShown
    width: 900
    height: 700

    Component {
        id: viewComponent

        Flickable {
            width: 880
            height: 680
            clip: true
            contentWidth: 880
            contentHeight: 6000
        }
    }
    Component {
        id: sequenceComponent

        SequenceDelegate {
            availableWidth: 800
            parentIsSelected: false
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Requests"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        devices.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // The catalogue's `command` with `extra` over its parameters, read into the program as a
    // stored program holds it, and shown in a sequence view.
    function shown(command, extra) {
        const blueprint = CommandFactory.create(command, testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra)
            json.parameters[key] = extra[key]
        testCase.program.sequenceFromJson([json])
        const flick = createTemporaryObject(viewComponent, testCase)
        const view = createTemporaryObject(sequenceComponent, flick.contentItem,
                                           { sequence: testCase.program.sequence,
                                             program: testCase.program })
        verify(view)
        const list = findChild(view, "targetList")
        let row = null
        tryVerify(() => {
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i] instanceof StatementDelegate)
                    row = list.children[i]
            }
            return row !== null && findChild(row, "contentsLoader").item !== null
        })
        return { row: row, editor: findChild(row, "contentsLoader").item,
                 statement: testCase.program.sequence.get(0) }
    }

    function itemCount(item) {
        let count = 1
        for (let i = 0; i < item.children.length; ++i)
            count += itemCount(item.children[i])
        return count
    }

    function labelTexts(item) {
        const texts = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child instanceof Label && child.visible)
                texts.push(child.text)
        }
        return texts
    }

    // Picks entry `index` of `box` as the user does: in its open list, by a click.
    function pickEntry(box, index) {
        box.popup.open()
        tryVerify(() => box.popup.opened)
        const list = box.popup.contentItem
        list.positionViewAtIndex(index, ListView.Contain)
        let entry = null
        tryVerify(() => {
            entry = list.itemAtIndex(index)
            return entry !== null
        })
        waitForRendering(list)
        mouseClick(entry)
        tryVerify(() => !box.popup.visible)
        compare(box.currentIndex, index)
    }

    function request(editor) {
        const loader = findChild(editor, "request")
        return loader && loader.item ? loader.item : null
    }

    function methodLabel(editor) {
        const loader = findChild(editor, "methodLabel")
        return loader.item ? loader.item.text : null
    }

    // A new EVAL: the icon and the word at the top of a script field that grows downwards.
    function test_eval() {
        const s = shown("EVAL", {})
        const icon = findChild(s.editor, "icon")
        const word = findChild(s.editor, "word")
        const field = findChild(s.editor, "scriptField")
        compare(icon.text, MaterialSymbols.calculate)
        compare(word.text, "EVAL")
        compare(icon.Layout.alignment, Qt.AlignTop)
        compare(icon.Layout.topMargin, 4)
        compare(word.Layout.alignment, Qt.AlignTop)
        compare(word.Layout.topMargin, 8)
        compare(field.placeholderText, "Script")
        compare(field.expression, "")
        const iconY = icon.y
        const height = s.editor.implicitHeight
        s.statement.parameters.script = "let a = 1\nlet b = 2\nlet c = 3\nprint(a + b + c)"
        compare(field.expression, "let a = 1\nlet b = 2\nlet c = 3\nprint(a + b + c)")
        tryVerify(() => s.editor.implicitHeight > height + 20)
        compare(icon.y, iconY)
    }

    // A new HTTP statement is its header alone: no method, no details; a client named while
    // closed still makes nothing more.
    function test_closedRow() {
        devices.addHttpClient(NameRegistry, "Web", "http://127.0.0.1:1")
        const s = shown("HTTP", {})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.lan)
        compare(labelTexts(findChild(s.editor, "header")), ["HTTP"])
        compare(methodLabel(s.editor), null)
        const button = findChild(s.editor, "expandButton")
        verify(!button.checked)
        verify(!findChild(s.editor, "details").item)
        const closed = itemCount(s.editor)
        s.statement.parameters.client = "Web"
        verify(s.editor.client !== null)
        compare(methodLabel(s.editor), "GET")
        verify(itemCount(s.editor) <= closed + 2, itemCount(s.editor))
        verify(!findChild(s.editor, "details").item)

        mouseClick(button)
        compare(s.statement.parameters.expanded, true)
        tryVerify(() => request(s.editor) !== null)
        verify(itemCount(s.editor) > closed + 30, itemCount(s.editor))
        // Closed again, as an undo would: the details go.
        s.statement.parameters.expanded = false
        verify(!button.checked)
        tryVerify(() => !findChild(s.editor, "details").item)
        compare(s.statement.parameters.client, "Web")
    }

    // Opened: the "Client:" row alone until a known client is named; then the request section
    // with the catalogue's choices, and the method in the header.
    function test_requestSection() {
        const web = devices.addHttpClient(NameRegistry, "Web", "http://127.0.0.1:8080")
        const s = shown("HTTP", { expanded: true })
        const details = findChild(s.editor, "details")
        tryVerify(() => details.item !== null)
        const clientField = findChild(details.item, "clientField")
        compare(clientField.type, "zel::HttpClient")
        compare(clientField.placeholderText, "Http Client")
        compare(clientField.text, "")
        compare(request(s.editor), null)

        s.statement.parameters.client = "Web"
        compare(s.editor.client, web)
        tryVerify(() => request(s.editor) !== null)
        const section = request(s.editor)
        compare(labelTexts(section), ["Url", "Method", "Header", "Body", "Response"])
        for (let i = 0; i < section.children.length; ++i) {
            const child = section.children[i]
            if (child instanceof Label)
                verify(child.font.bold, child.text)
        }
        compare(findChild(section, "hostLabel").text, "http://127.0.0.1:8080")
        web.host = "http://127.0.0.1:9090"
        compare(findChild(section, "hostLabel").text, "http://127.0.0.1:9090")
        const methodBox = findChild(section, "methodBox")
        compare(methodBox.model, ["GET", "POST"])
        compare(methodBox.currentText, "GET")
        compare(methodBox.Layout.preferredWidth, 180)
        const headerBox = findChild(section, "headerTypeBox")
        compare(headerBox.currentText, "Custom")
        compare(headerBox.Layout.preferredWidth, 180)
        compare(headerBox.model, ["Content-Disposition", "Content-Type", "Content-Length",
                                  "Location", "Last-Modified", "If-Modified-Since", "ETag",
                                  "If-Match", "If-None-Match", "Cookie", "Set-Cookie",
                                  "User-Agent", "Server", "Custom"])
        verify(findChild(section, "customHeaderField").visible)
        verify(!findChild(section, "headerValueField").visible)
        compare(methodLabel(s.editor), "GET")

        const separator = findChild(section, "separator")
        compare(separator.height, 1)
        compare(separator.Layout.topMargin, 10)
        compare(separator.Layout.rightMargin, 20)
        compare(separator.width, section.width - 20)
        verify(Qt.colorEqual(separator.color, s.editor.palette.mid))
        compare(details.Layout.leftMargin, 20)
        compare(details.Layout.bottomMargin, 5)

        // A pick of POST shows in the header at once.
        methodBox.currentIndex = 1
        methodBox.activated(1)
        compare(s.statement.parameters.httpmethod, "POST")
        compare(methodLabel(s.editor), "POST")
        verify(ProjectManager.shouldSave)
    }

    function test_fields_data() {
        return [
            { tag: "url", field: "urlField", key: "url", placeholder: "Extension" },
            { tag: "header value", field: "headerValueField", key: "headerContent",
              placeholder: "Enter the header value" },
            { tag: "custom header", field: "customHeaderField", key: "customHeader",
              placeholder: "Enter the custom header info" },
            { tag: "body", field: "bodyField", key: "body", placeholder: "Body" },
            { tag: "response", field: "responseField", key: "response",
              placeholder: "Use variables \"response\", \"responseStatus\" and \"responseError\"" },
        ]
    }

    // Each field of the request section shows and writes its own key.
    function test_fields(data) {
        devices.addHttpClient(NameRegistry, "Web", "http://127.0.0.1:1")
        const s = shown("HTTP", { expanded: true, client: "Web" })
        tryVerify(() => request(s.editor) !== null)
        const field = findChild(request(s.editor), data.field)
        compare(field.placeholderText, data.placeholder)
        compare(field.target, s.statement.parameters)
        compare(field.property, data.key)
        s.statement.parameters[data.key] = "\"text of " + data.key + "\""
        compare(field.expression, "\"text of " + data.key + "\"")
    }

    // The secret header values come back from the stored program in the clear.
    function test_secretHeaders() {
        devices.addHttpClient(NameRegistry, "Web", "http://127.0.0.1:1")
        const blueprint = CommandFactory.create("HTTP", testCase)
        blueprint.parameters.headerContent = "\"Bearer abc\""
        blueprint.parameters.customHeader = "\"X-Token: 42\""
        const json = JsonContext.newContext().toJson(blueprint)
        verify(json.parameters.headerContent !== "\"Bearer abc\"")
        const s = shown("HTTP", { expanded: true, client: "Web",
                                  headerContent: json.parameters.headerContent,
                                  customHeader: json.parameters.customHeader })
        tryVerify(() => request(s.editor) !== null)
        compare(findChild(request(s.editor), "customHeaderField").expression,
                "\"X-Token: 42\"")
        compare(findChild(request(s.editor), "headerValueField").expression, "\"Bearer abc\"")
    }

    // Another header type shows the value field and keeps the custom text for when "Custom"
    // comes back.
    function test_headerType() {
        devices.addHttpClient(NameRegistry, "Web", "http://127.0.0.1:1")
        const s = shown("HTTP", { expanded: true, client: "Web", customHeader: "\"A: 1\"" })
        tryVerify(() => request(s.editor) !== null)
        const section = request(s.editor)
        const box = findChild(section, "headerTypeBox")
        seams.setClock(2000)
        pickEntry(box, 1)
        compare(s.statement.parameters.headerType, "Content-Type")
        verify(findChild(section, "headerValueField").visible)
        verify(!findChild(section, "customHeaderField").visible)
        seams.setClock(3000)
        pickEntry(box, 13)
        verify(findChild(section, "customHeaderField").visible)
        compare(findChild(section, "customHeaderField").expression, "\"A: 1\"")
        // An undo of the choice shows in the box.
        trees.undo(testCase.program)
        compare(box.currentText, "Content-Type")
    }

    // The client follows registrations, renames and removals of HTTP clients; the section's
    // values stay as they were.
    function test_clientFollowsTheTree() {
        const s = shown("HTTP", { expanded: true, client: "Web", url: "\"/status\"" })
        tryVerify(() => findChild(s.editor, "details").item !== null)
        compare(s.editor.client, null)
        const web = devices.addHttpClient(NameRegistry, "Web", "http://127.0.0.1:1")
        tryVerify(() => s.editor.client === web)
        tryVerify(() => request(s.editor) !== null)
        compare(methodLabel(s.editor), "GET")

        web.objectName = "Web2"
        tryVerify(() => s.editor.client === null)
        tryVerify(() => request(s.editor) === null)
        compare(methodLabel(s.editor), null)
        web.objectName = "Web"
        tryVerify(() => request(s.editor) !== null)
        compare(findChild(request(s.editor), "urlField").expression, "\"/status\"")

        devices.removeDevice(web)
        tryVerify(() => s.editor.client === null)
        tryVerify(() => request(s.editor) === null)
        compare(s.statement.parameters.url, "\"/status\"")
        compare(s.statement.parameters.client, "Web")
    }

    // Names a property map cannot hold as keys still find their client.
    function test_namesTheMapRefuses_data() {
        return [ { tag: "keys", name: "keys" }, { tag: "destroyed", name: "destroyed" } ]
    }

    function test_namesTheMapRefuses(data) {
        const client = devices.addHttpClient(NameRegistry, data.name, "http://127.0.0.1:1")
        const s = shown("HTTP", { client: data.name })
        compare(s.editor.client, client)
    }

    function test_valuesOutsideTheLists_data() {
        return [
            { tag: "method", key: "httpmethod", value: "PUT", box: "methodBox" },
            { tag: "header type", key: "headerType", value: "X-Trace", box: "headerTypeBox" },
        ]
    }

    // A stored value outside a box's entries: no entry shown, nothing written, the value field
    // for an unknown header type, the stored method in the header.
    function test_valuesOutsideTheLists(data) {
        devices.addHttpClient(NameRegistry, "Web", "http://127.0.0.1:1")
        const extra = { expanded: true, client: "Web", headerContent: "\"v\"" }
        extra[data.key] = data.value
        const s = shown("HTTP", extra)
        const before = parameterTexts(s.statement)
        tryVerify(() => request(s.editor) !== null)
        const section = request(s.editor)
        compare(findChild(section, data.box).currentIndex, -1)
        if (data.key === "httpmethod") {
            compare(methodLabel(s.editor), "PUT")
            compare(findChild(section, "headerTypeBox").currentText, "Custom")
        } else {
            verify(findChild(section, "headerValueField").visible)
            verify(!findChild(section, "customHeaderField").visible)
            compare(findChild(section, "methodBox").currentText, "GET")
        }
        compare(parameterTexts(s.statement), before)
    }

    // The stored keys with their values as the statement reads them (secrets in the clear: the
    // stored form of a secret changes with every write).
    function parameterTexts(statement) {
        return Object.keys(JsonContext.newContext().toJson(statement).parameters).sort()
                .map(key => key + "=" + statement.parameters[key])
    }
}
