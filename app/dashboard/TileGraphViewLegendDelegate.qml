import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.core
import app.dialogs

// One row of the graph legend: the parameter's name (with its description when it has one) in
// the parameter's colour, its value and its display unit. A tap opens the parameter's
// properties. Texts are plain: names and descriptions are shown as typed.
RowLayout {
    id: row

    required property Parameter modelData
    // Made when the row is, for a parameter that has none yet.
    readonly property ParamGuiData guiData: row.modelData
            ? row.modelData.getOrCreateComponent(Parameter.CID_Gui) as ParamGuiData : null

    readonly property string nameText: {
        if (!row.guiData)
            return ""
        const description = row.guiData.description
        if (description.trim() !== "")
            return description + " (" + row.modelData.name + ")"
        return row.modelData.name
    }

    Label {
        objectName: "legendName"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        elide: Text.ElideRight
        text: row.nameText
        textFormat: Text.PlainText
        renderType: Text.QtRendering
        font.bold: true
        color: row.guiData ? row.guiData.color : "black"
    }
    Label {
        objectName: "legendValue"
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
        horizontalAlignment: Text.AlignRight
        text: row.guiData ? row.guiData.display : ""
        textFormat: Text.PlainText
        renderType: Text.QtRendering
    }
    Label {
        objectName: "legendUnit"
        text: row.guiData ? row.guiData.displayUnit : ""
        textFormat: Text.PlainText
        renderType: Text.QtRendering
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: ZelDialogs.showParameterPropertiesDialog(row.Window.window, row.modelData)
    }
}
