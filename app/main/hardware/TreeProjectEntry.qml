import QtQuick
import app.core
import zel.net
import zel.serialize
import zel.utils

// One project entry holding a tree of the plant (the device tree, the user configuration): the
// tree emptied when the project is cleared, read on load and written on save, indented by 2
// spaces. An entry that is not JSON leaves the tree empty and is written back unchanged by the
// next save while the tree has stayed empty, so that a save does not lose the operator's work.
QtObject {
    id: entry

    required property QtObject tree
    required property string entryName
    // The log lines' tag, and what the warning says the unreadable entry leaves empty.
    required property string logTag
    required property string emptyText

    property var unreadEntry: null

    readonly property Connections projectConnections: Connections {
        target: ProjectManager

        function onClear() {
            entry.unreadEntry = null
            entry.tree.clear()
        }

        function onLoadFromZip(storage) {
            console.debug(`[${entry.logTag}] load project`)
            const data = storage.read(entry.entryName)
            if (ZelQml.byteArrayLength(data) === 0)
                return
            // C++ reads the entry when it parses as JSON.parse would parse it; the script reads
            // the rest, and names what is wrong with an entry that is no JSON.
            if (JsonContext.fromJsonText(entry.tree, data))
                return
            let json
            try {
                json = JSON.parse(ZelQml.byteArrayToString(data))
            } catch (error) {
                entry.unreadEntry = data
                console.warn(`[${entry.logTag}] "${entry.entryName}" is not valid JSON`
                             + ` (${error.message}); ${entry.emptyText}`)
                return
            }
            JsonContext.fromJson(entry.tree, json)
        }

        function onSaveToZip(storage) {
            console.debug(`[${entry.logTag}] save project`)
            if (entry.unreadEntry !== null && entry.tree.deviceTree.length === 0) {
                console.warn(`[${entry.logTag}] "${entry.entryName}" is kept as it was: it could`
                             + " not be read")
                storage.write(entry.entryName, entry.unreadEntry)
                return
            }
            // A pass that only compares the text takes it without indentation.
            storage.write(entry.entryName, storage.compact ? JsonContext.toCompactJson(entry.tree)
                                                           : JsonContext.toIndentedJson(entry.tree))
            // The check leaves every process value of the entry out; those a person typed into
            // the instance's own plant count (a mirrored value is the server's).
            if (Net.plantState === Net.PlantOwn)
                storage.writeCompared(entry.entryName + " (typed values)", entry.tree.typedValues())
        }
    }
}
