pragma Singleton
import QtQuick
import zel.core
import app.core
import app.dialogs

// What every tile view shares: turning a tile's colour texts into colours, opening the tile's
// settings, and taking parameters dropped on the tile.
QtObject {
    // "#..." is a colour literal; any other text names a colour of the project. Called inside a
    // binding, the binding follows both the tile's text and the project colour it names. A name
    // the project lacks (the empty text too) gives undefined: the engine refuses to assign it,
    // warns, and the property keeps the colour it had.
    function color(reference) {
        const text = reference === undefined || reference === null ? "" : String(reference)
        if (text.startsWith("#"))
            return text
        return Project.colors[text]
    }

    // Parameters dropped as a JSON array of names: each known one not in `tile` yet joins it,
    // and every one that joins marks the project. How many joined; a text that is no such array
    // is refused as a whole with a warning.
    function dropParameters(tile, text) {
        let names
        try {
            names = JSON.parse(text)
        } catch (error) {
            console.warn("[dashboard] parameter drop ignored: " + error.message)
            return 0
        }
        if (!Array.isArray(names)) {
            console.warn("[dashboard] parameter drop ignored: not a JSON array of names")
            return 0
        }
        let added = 0
        for (const name of names) {
            if (typeof name !== "string")
                continue
            const parameter = Context.lookupByName(name)
            if (!parameter || tile.contains(parameter))
                continue
            tile.add(parameter)
            ProjectManager.setShouldSave()
            ++added
        }
        return added
    }

    // The property editor on `view`'s tile, closed with Close, gone when closed.
    function openPropertyEditor(view, title) {
        return ZelDialogs.showPropertyEditorDialog(view, view.tile, title)
    }

    // A new instance of the view's own settings dialog, owned by `owner`, opened at once and
    // destroyed when it closes.
    function openSettingsDialog(component, owner, tile) {
        const dialog = component.createObject(owner, { "tile": tile })
        if (!dialog) {
            console.warn("Failed to create component:", component.errorString())
            return null
        }
        dialog.closed.connect(dialog.destroy)
        dialog.open()
        return dialog
    }
}
