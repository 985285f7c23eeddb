import QtQuick
import app.core
import zel.net

// One project entry holding a tree of the plant (the device tree, the user configuration): the
// tree emptied when the project is cleared, read on load and written on save with its keys
// sorted, indented by 2 spaces. An entry that is not JSON leaves the tree empty and is written
// back unchanged by every save while the tree is as that left it, so that a save does not lose
// the operator's work.
ProjectEntry {
    id: entry

    format: ProjectEntry.Sorted

    onCleared: entry.part.clear()
    // The check leaves every process value of the entry out; those a person typed into the
    // instance's own plant count (a mirrored value is the server's).
    onWritten: (storage) => {
        if (Net.plantState === Net.PlantOwn)
            storage.writeCompared(entry.name + " (typed values)", entry.part.typedValues())
    }
}
