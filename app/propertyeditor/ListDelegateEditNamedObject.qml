import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core

// The object row with a field for the object's name in its header; a rename marks the project.
ListDelegateEditObject {
    id: delegate

    TextField {
        objectName: "namedObjectName"
        placeholderText: qsTr("Name")
        text: delegate.target?.name ?? ""
        Layout.preferredWidth: Math.max(implicitWidth, contentWidth + leftPadding + rightPadding)
        onEditingFinished: {
            if (!delegate.target)
                return
            delegate.target.name = text
            ProjectManager.setShouldSave()
        }
    }
}
