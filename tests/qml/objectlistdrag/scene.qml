import QtQuick
import zel.core
import app.core
import app.dialogs

// The edited list fills the window; its objects come from the visible named parameters.
Item {
    width: 300
    height: 300

    FilterListModel {
        id: source
        sourceModel: Context.namedParameters
    }

    ObjectListEditor {
        objectName: "editor"
        anchors.fill: parent
        objectModel: editedList
        objectModelSource: source
    }
}
