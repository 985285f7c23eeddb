import QtQuick
import QtTest
import zel.automation

TestCase {
    id: test
    name: "PopupHandler"

    // Stands in for the user interface: it answers popups only, a turn of the event loop later,
    // and lets go of a call that dies while it is open.
    QtObject {
        id: handler
        property AsyncProcedureCall call: null
        property int offered: 0
        property int closed: 0
        property string title
        property int programHandle: 0
        property var answer: ({ "result": true, "name": "sample" })
        property bool answering: true

        function finish() {
            if (!call)
                return
            call.result = answer
            call.finished()
            call.finished() // a second time is not heard
        }
        onCallChanged: if (!call) ++closed
    }

    Connections {
        target: Programs
        function onRunAsyncProcedureCall(call) {
            ++handler.offered
            if (call.arguments["@type"] !== "popup")
                return
            handler.call = call
            handler.title = call.arguments.title ?? ""
            handler.programHandle = call.programHandle
            if (handler.answering)
                Qt.callLater(handler.finish)
        }
    }

    function init() {
        handler.call = null
        handler.offered = 0
        handler.closed = 0
        handler.answering = true
    }

    function test_answeredPopup() {
        var p = fixture.ask("Ask", { "@type": "popup", "title": "Sample" })
        tryCompare(handler, "offered", 1)
        compare(handler.title, "Sample")
        compare(handler.programHandle, p.handle)
        tryCompare(p, "running", false)
        compare(fixture.resultOf("Ask"), { "result": true, "name": "sample" })
        // The call went with its event, and the handler's reference with it.
        compare(handler.call, null)
        compare(handler.closed, 1)
    }

    function test_unknownKindIsLeftAlone() {
        var p = fixture.ask("Mystery", { "@type": "mystery" })
        tryCompare(handler, "offered", 1)
        compare(handler.call, null)
        wait(0)
        verify(p.running)
        fixture.stop(p, "nobody answered")
        verify(!p.running)
        compare(fixture.resultOf("Mystery"), "nobody answered")
    }

    function test_callDiesWhileOpen() {
        handler.answering = false
        var p = fixture.ask("Open", { "@type": "popup" })
        tryCompare(handler, "offered", 1)
        verify(handler.call !== null)
        fixture.stop(p, "stopped by user")
        compare(handler.call, null)
        compare(handler.closed, 1)
        handler.finish() // does nothing on a call that is gone
        compare(fixture.resultOf("Open"), "stopped by user")
    }
}
