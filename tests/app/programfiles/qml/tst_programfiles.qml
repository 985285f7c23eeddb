import QtQuick
import QtTest
import app.automation
import app.core
import zel.automation
import zel.serialize
import zel.utils

TestCase {
    id: testCase
    name: "ProgramFiles"
    visible: true
    when: windowShown
    width: 800
    height: 600

    Component {
        id: listComponent
        ProgramList {
            width: 300
            height: 500
        }
    }
    Component {
        id: editorComponent
        ProgramEditor {
            x: 320
            width: 440
            height: 500
            program: null
        }
    }
    Component {
        id: stoppedSpy
        SignalSpy {
            signalName: "stopped"
        }
    }
    // Follows a program to its end: an object property turns null once its object is deleted.
    Component {
        id: watcherComponent
        QtObject {
            property QtObject watched
        }
    }

    function init() {
        verify(seams.loginAs("admin"))
        Programs.clear()
        ProjectManager.setShouldSave(false)
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        Programs.clear()
        ProjectManager.setShouldSave(false)
    }

    function program(name) {
        const p = Programs.newProgram()
        p.name = name
        return p
    }

    function messages() {
        return seams.openDialogs(testCase).map(d => ({ title: d.title, text: d.text }))
    }

    function warnings() {
        return seams.lines().filter(line => line.startsWith("warning:"))
    }

    // A program file as the export writes it.
    function programFile(fileName, name, description) {
        const p = program(name)
        p.description = description
        const path = seams.path(fileName)
        verify(File.saveJson(path, JsonContext.newContext().toJson(p)))
        Programs.removeProgram(p)
        return path
    }

    // Sound program JSON padded with blanks up to 10 MB: refused for its size alone.
    function bigFile() {
        const path = seams.path("big.zels")
        if (File.fileSize(path) !== ProgramFiles.maxFileBytes) {
            const head = JSON.stringify({ "@type": "zel::Program", "name": "Big" })
            verify(seams.writeFile(path, ZelQml.stringToByteArray(
                                       head + " ".repeat(ProgramFiles.maxFileBytes - head.length))))
        }
        compare(File.fileSize(path), ProgramFiles.maxFileBytes)
        return path
    }

    // Every broken or foreign file on every import path: nothing is constructed (the foreign
    // class's constructor never runs, so the factory never complains about it), the project
    // keeps its programs, and the user gets one message naming the file.
    function test_refusedImports_data() {
        const folder = seams.dataDir + "/malformed/programfile/"
        const files = [
            { file: "missing", path: seams.path("no-such-file.zels"),
              why: "the file does not exist" },
            { file: "empty", path: folder + "empty.zels", why: "the file is empty" },
            { file: "truncated", path: folder + "truncated.zels",
              why: "the file is not valid JSON" },
            { file: "garbage", path: folder + "garbage-bytes.zels",
              why: "the file is not valid JSON" },
            { file: "an array", path: folder + "array.zels", why: "the file holds no program" },
            { file: "a trigger", path: folder + "trigger.zels", type: "zel::Trigger" },
            { file: "an unknown class", path: folder + "unknown-type.zels",
              type: "zel::NoSuchClass" },
            { file: "10 MB", path: "big", why: "the file is larger than 10 MB" },
        ]
        const rows = []
        for (const via of ["list import", "list multiple import", "editor import"]) {
            for (const f of files)
                rows.push(Object.assign({ tag: via + ", " + f.file, via: via }, f))
        }
        return rows
    }

    function test_refusedImports(data) {
        const path = data.path === "big" ? bigFile() : data.path
        const kept = program("Kept")
        seams.addStatement(kept, "PRINT", { expr: "kept" })
        const triggers = Programs.triggers.length
        seams.recordLines()
        if (data.via === "editor import") {
            const editor = createTemporaryObject(editorComponent, testCase, { program: kept })
            verify(editor)
            editor.importFrom(File.pathToUrl(path))
        } else {
            const list = createTemporaryObject(listComponent, testCase)
            verify(list)
            if (data.via === "list import")
                list.importProgram(path)
            else
                list.importPrograms([path])
        }
        compare(Programs.programs.length, 1)
        compare(Programs.programs.get(0), kept)
        compare(kept.sequence.size, 1)
        compare(Programs.triggers.length, triggers)
        // The single import leaves the project unmarked; the multiple one marks it per file.
        compare(ProjectManager.shouldSave, data.via === "list multiple import")

        const lines = warnings()
        verify(!lines.some(line => line.includes("constructFromJson")), lines.join("\n"))
        if (data.type) {
            verify(lines.includes("warning: [automation] Not a program file: " + path),
                   lines.join("\n"))
            compare(messages(), [{ title: "Import failed",
                                   text: `No program was imported from "${path}": it holds a `
                                         + `"${data.type}", not a program.` }])
        } else {
            verify(lines.includes(`warning: [automation] Program file could not be read: ${path}`
                                  + ` (${data.why})`), lines.join("\n"))
            compare(messages(), [{ title: "Import failed",
                                   text: `No program was imported from "${path}": ${data.why}.` }])
        }
    }

    // A file without "@type" is read as a program; so is one that names the program class.
    function test_importsWithoutType() {
        const path = seams.path("untyped.zels")
        verify(File.saveJson(path, { name: "Untyped", sequence: [
            { "@type": "zel::Statement", command: "PRINT", parameters: { expr: "u" } }] }))
        const list = createTemporaryObject(listComponent, testCase)
        list.importProgram(path)
        compare(Programs.programs.length, 1)
        const imported = Programs.programs.get(0)
        compare(imported.name, "Untyped")
        compare(imported.sequence.size, 1)

        const target = program("Target")
        const editor = createTemporaryObject(editorComponent, testCase, { program: target })
        editor.importFrom(File.pathToUrl(path))
        compare(target.name, "Target")
        compare(target.sequence.size, 1)
        compare(target.sequence.get(0).parameters.expr, "u")
        compare(messages(), [])
    }

    // Whatever a program is named, export all writes a visible file of its own directly inside
    // the folder: no name leads out of it, below it or out of sight, and a name too long for
    // the file system is cut.
    function test_exportAllNames() {
        const longName = "L".repeat(300)
        for (const name of ["Plain", "a/b", "../escape", "..", ".", "back\\slash",
                            "nul\u0000byte", "tab\tand\nline", longName])
            program(name)
        const outer = seams.newFolder("names")
        const folder = seams.newFolder("names/inner")
        seams.recordLines()
        const list = createTemporaryObject(listComponent, testCase)
        list.exportAllPrograms(folder)
        compare(seams.files(outer), [])
        const files = ["Plain.zels", "a_b.zels", "___escape.zels", "__.zels", "_.zels",
                       "back_slash.zels", "nul_byte.zels", "tab_and_line.zels",
                       "L".repeat(200) + ".zels"]
        compare(seams.files(folder).sort(), files.slice().sort())
        verify(!seams.exists(folder + "/.._escape.zels"))
        verify(!seams.exists(folder + "/a"))
        compare(File.loadJson(folder + "/a_b.zels").name, "a/b")
        compare(File.loadJson(folder + "/nul_byte.zels").name, "nul\u0000byte")
        // "." and ".." each have their own file.
        compare(File.loadJson(folder + "/_.zels").name, ".")
        compare(File.loadJson(folder + "/__.zels").name, "..")
        compare(File.loadJson(folder + "/" + "L".repeat(200) + ".zels").name, longName)
        compare(warnings(), [])
        const shown = messages()
        compare(shown.length, 1)
        compare(shown[0].title, "Programs exported")
        for (const file of files)
            verify(shown[0].text.includes(file), file)
    }

    // A multiple import that replaces a running program stops it with a reason and deletes it
    // once the list has let go of it; the new program takes its place.
    function test_replacedRunningProgram() {
        const file = programFile("pump.zels", "Pump", "new")
        const old = seams.waitingProgram("Pump", true)
        const watcher = createTemporaryObject(watcherComponent, testCase, { watched: old })
        const spy = createTemporaryObject(stoppedSpy, testCase, { target: old })
        old.start(0, {}, [])
        tryVerify(() => old.running)
        const list = createTemporaryObject(listComponent, testCase)
        list.importPrograms([file])
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0].exception, "Program replaced")
        compare(Programs.programs.length, 1)
        compare(Programs.programs.get(0).description, "new")
        tryVerify(() => watcher.watched === null)
        compare(Programs.programs.get(0).name, "Pump")
    }

    // An export that cannot be written tells the user with the path, from the list and from
    // the editor alike; nothing is written elsewhere.
    function test_failedExports_data() {
        return [
            { tag: "list export", via: "list" },
            { tag: "editor export", via: "editor" },
        ]
    }

    function test_failedExports(data) {
        const p = program("Pump")
        const path = seams.path("no-such-folder/pump.zels")
        seams.recordLines()
        if (data.via === "list") {
            const list = createTemporaryObject(listComponent, testCase)
            list.selectProgram(p)
            list.exportProgram(path)
        } else {
            const editor = createTemporaryObject(editorComponent, testCase, { program: p })
            // As the export button leaves it for the file dialog.
            editor.jsonProgram = JSON.stringify(JsonContext.toJson(p))
            editor.exportTo(File.pathToUrl(path))
        }
        verify(!seams.exists(path))
        verify(warnings().includes("warning: [automation] Program file could not be written: "
                                   + path))
        compare(messages(), [{ title: "Export failed",
                               text: `The program could not be written to "${path}".` }])
    }
}
