import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core

// Plain multi-line text. From completion on, every change of the text, whoever makes it, ends
// an edit and marks the project: its user binds the text and writes it back on editingFinished,
// so the parameter follows each keystroke.
TextArea {
    id: area

    property bool loaded: false

    Layout.minimumWidth: 300
    tabStopDistance: 16

    Component.onCompleted: area.loaded = true

    onTextChanged: {
        if (!area.loaded)
            return
        area.editingFinished()
        ProjectManager.setShouldSave()
    }
}
