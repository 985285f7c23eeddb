.pragma library

// Finding the editors' parts the way a user sees them: by type and text.

// The QML type name of an item ("TextField", "CheckBox", ...).
function typeName(item) {
    return String(item).replace(/(_QMLTYPE_\d+)?(_QML_\d+)?\([\s\S]*$/, "").replace(/^QQuick/, "")
}

// Items below `root` for which `test` holds. `opaque` stops the walk at items of those types
// (their inner parts are not what a user reads as fields).
function findAll(root, test, found, opaque) {
    found = found ?? []
    if (!root)
        return found
    const children = root.children ?? []
    for (let i = 0; i < children.length; ++i) {
        if (test(children[i]))
            found.push(children[i])
        if (!(opaque ?? []).includes(typeName(children[i])))
            findAll(children[i], test, found, opaque)
    }
    return found
}

// Visible items below `root` of type `type` (and text `text` when given), in tree order.
// The text field inside a combo box is not one of them.
function all(root, type, text) {
    return findAll(root, item => item.visible && typeName(item) === type
                   && (text === undefined || item.text === text), [], ["ComboBox"])
}

function one(root, type, text) {
    const found = all(root, type, text)
    return found.length > 0 ? found[0] : null
}
