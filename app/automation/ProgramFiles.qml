pragma Singleton
import QtQml
import app.dialogs
import zel.automation
import zel.core
import zel.serialize
import zel.utils

// The one reader and writer of program files (".zels") for the program list's and the program
// editor's imports and exports, so that every path refuses the same files in the same way and
// tells the user. A file's "@type" is checked before anything is constructed: constructing
// runs the constructors of whatever class a file names, and those register themselves with
// the project as they are made.
QtObject {
    // Larger files are refused unread; a program of thousands of statements stays far below.
    readonly property int maxFileBytes: 10000000

    function _refuse(parent, path, why) {
        console.warn(`[automation] Program file could not be read: ${path} (${why})`)
        if (parent)
            ZelDialogs.showMessageDialog(parent, qsTr("Import failed"),
                                         qsTr("No program was imported from \"%1\": %2.")
                                         .arg(path).arg(why))
        return null
    }

    // The JSON object of the program file at `path`; null, with a warning and a message dialog
    // under `parent` (none without one), for a missing, empty, oversized or unreadable file, for
    // JSON that is not one object and for an object of a class other than a program.
    function readJson(path, parent) {
        const size = File.fileSize(path)
        if (size < 0)
            return _refuse(parent, path, qsTr("the file does not exist"))
        if (size === 0)
            return _refuse(parent, path, qsTr("the file is empty"))
        if (size >= maxFileBytes)
            return _refuse(parent, path, qsTr("the file is larger than 10 MB"))
        const json = File.loadJson(path)
        if (json === null || json === undefined)
            return _refuse(parent, path, qsTr("the file is not valid JSON"))
        if (Array.isArray(json) || typeof json !== "object")
            return _refuse(parent, path, qsTr("the file holds no program"))
        const type = json["@type"]
        if (type !== undefined && type !== "zel::Program") {
            console.warn("[automation] Not a program file: " + path)
            if (parent)
                ZelDialogs.showMessageDialog(parent, qsTr("Import failed"),
                                             qsTr("No program was imported from \"%1\": it holds "
                                                  + "a \"%2\", not a program.")
                                             .arg(path).arg(String(type)))
            return null
        }
        return json
    }

    // A new program made from the file at `path` by a fresh context, without a parent; null as
    // for readJson, and for a file whose program cannot be constructed.
    function readProgram(path, parent) {
        const json = readJson(path, parent)
        if (!json)
            return null
        const object = JsonContext.newContext().constructFromJson("zel::Program", json, null)
        if (object instanceof Program)
            return object
        if (object)
            ZelQml.objectDeleteLater(object)
        return _refuse(parent, path, qsTr("the file holds no program"))
    }

    // `json` (a program's) written to `path`; false, with a warning and a message dialog under
    // `parent`, where the file cannot be written. With a `parent` (one export a person asked
    // for) the file is named in the messages with the way to its folder.
    function write(path, json, parent) {
        if (File.saveJson(path, json)) {
            if (parent)
                Zel.debugLog.logSaved("[automation] Program exported to "
                                      + File.toNativeSeparators(path), path)
            return true
        }
        console.warn("[automation] Program file could not be written: " + path)
        if (parent)
            ZelDialogs.showMessageDialog(parent, qsTr("Export failed"),
                                         qsTr("The program could not be written to \"%1\".")
                                         .arg(path))
        return false
    }

    // The longest file name part kept for a program, in UTF-8 bytes: room is left for a
    // " (n)" that tells programs of one file name apart, and for ".zels".
    readonly property int maxNameBytes: 200

    function _utf8Bytes(text) {
        let bytes = 0
        for (const c of text) {
            const code = c.codePointAt(0)
            bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4
        }
        return bytes
    }

    // `name` as a visible file name inside a folder: separators and control characters become
    // "_", and so do leading dots (no hidden file, no "." or ".."), so that no program name
    // leads out of the folder or out of sight; an empty name becomes "_", a long one is cut.
    function fileName(name) {
        let safe = String(name).replace(/[\/\\\u0000-\u001f\u007f]/g, "_")
                               .replace(/^\.+/, dots => "_".repeat(dots.length))
        if (safe === "")
            safe = "_"
        while (_utf8Bytes(safe) > maxNameBytes)
            safe = Array.from(safe).slice(0, -1).join("")
        return safe
    }

    // Files for all `names` in one folder, in order, each its own: a file name already given
    // (the comparison ignores case, as the file systems of memory sticks do) gets " (2)", " (3)"…
    function uniqueFileNames(names) {
        const taken = new Set()
        const files = []
        for (const name of names) {
            const base = fileName(name)
            let candidate = base
            for (let n = 2; taken.has(candidate.toLowerCase()); ++n)
                candidate = `${base} (${n})`
            taken.add(candidate.toLowerCase())
            files.push(candidate + ".zels")
        }
        return files
    }
}
