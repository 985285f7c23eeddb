pragma Singleton
import QtQml

// The one selection of the Parameters tab: the names (not the objects) of the parameters picked
// in edit mode, to be dragged into another section together. `params` is an object used as a
// map without a prototype, so that any text is a plain member ("__proto__", "constructor" and
// "" included). Every select and deselect assigns `params` to itself, which notifies once per
// call; bindings that asked isSelected, isEmpty or list follow that one signal.
QtObject {
    id: root

    property var params: Object.create(null)

    function clear() {
        root.params = Object.create(null)
    }

    function isEmpty(): bool {
        return root.list().length === 0
    }

    function select(param: string) {
        root.params[String(param)] = true
        root.params = root.params
    }

    // The engine would put a deleted key back at its old place when it is selected again, so a
    // deselection rebuilds the map without it: a name selected anew goes to the end.
    function deselect(param: string) {
        const name = String(param)
        if (!root.isSelected(name)) {
            root.params = root.params
            return
        }
        const kept = Object.create(null)
        for (const key of Object.keys(root.params)) {
            if (key !== name)
                kept[key] = true
        }
        root.params = kept
    }

    function isSelected(param: string): bool {
        return Object.prototype.hasOwnProperty.call(root.params, String(param))
    }

    function toggle(param: string) {
        const name = String(param)
        if (root.isSelected(name))
            root.deselect(name)
        else
            root.select(name)
    }

    // Array-index names in ascending order, then the others in the order they were selected.
    function list(): list<string> {
        return Object.keys(root.params)
    }
}
