pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import zel.utils
import doc.help

// The editor of one object of an object list: a header with the class's description and the
// object's name, and the object's property editor below it.
ColumnLayout {
    id: delegate

    required property QtObject modelObject
    required property int modelIndex
    required property var model

    spacing: 2

    Label {
        objectName: "listDelegateHeader"
        Layout.fillWidth: true
        font.bold: true
        color: palette.highlightedText
        padding: 2
        text: {
            if (!delegate.modelObject)
                return ""
            const className = ZelQml.objectClassName(delegate.modelObject)
            const desc = ClassDescriptions.lookupType(className).desc ?? className
            const name = delegate.modelObject.name ?? delegate.modelObject.objectName
            return name ? `${desc}: ${name}` : desc
        }
        background: Rectangle {
            color: delegate.palette.highlight
            radius: 4
        }
    }

    PropertyEditor {
        Layout.leftMargin: 10
        target: delegate.modelObject
    }
}
