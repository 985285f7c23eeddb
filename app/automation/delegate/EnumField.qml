import QtQuick
import FusionTweaks
import app.core

// A choice among fixed values stored under one key: the entry shown follows the stored value
// (none for a value outside the model); a pick of a different value writes it and marks the
// project, a pick of the stored one does nothing.
ComboBox {
    id: box

    property var target
    property string property: ""

    Component.onCompleted: {
        box.currentIndex = Qt.binding(() => box.indexOfValue(
                                          box.target ? box.target[box.property] : undefined))
    }

    onActivated: {
        if (!box.target)
            return
        if (box.currentValue !== box.target[box.property]) {
            box.target[box.property] = box.currentValue
            ProjectManager.setShouldSave()
        }
    }
}
