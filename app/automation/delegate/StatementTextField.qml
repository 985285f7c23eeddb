import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core

// Plain one-line text under one key of a statement's parameters. Each edit by the user is
// written at once and marks the project; a user without a target binds the text itself, writes
// in its own editingFinished handler and still gets the project marked at every keystroke.
TextField {
    id: field

    property var target
    property string property: ""

    text: {
        const value = field.target ? field.target[field.property] : undefined
        return value === undefined || value === null ? "" : "" + value
    }
    Layout.preferredWidth: Math.max(100, field.contentWidth + field.leftPadding
                                         + field.rightPadding)

    onTextEdited: {
        if (field.target)
            field.target[field.property] = field.text
        ProjectManager.setShouldSave()
    }
}
