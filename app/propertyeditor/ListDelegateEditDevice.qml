import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.icons
import zel.core
import zel.utils

// The row of an object of a list that has no row of its own (devices, groups, clients, tables):
// the object row with, in its header, whether the item is ready, its name, its class and the
// class's one-line summary of its settings. Names and summaries come from the project, so they
// show as plain text.
ListDelegateEditObject {
    id: delegate

    property bool showObjectName: true
    property bool showName: delegate.modelObject?.name !== undefined
    // The class's `summary` as a strict function of `o`; undefined for a class without one.
    property var summaryFunction: {
        const source = delegate.objectHints.summary
        if (typeof source !== "string" || source === "")
            return undefined
        try {
            return new Function("o", `"use strict"; return (${source});`)
        } catch (error) {
            console.warn(`The summary of ${ZelQml.objectClassName(delegate.modelObject)}`,
                         "does not compile:", error.message)
            return undefined
        }
    }
    readonly property bool hasReady: delegate.modelObject?.ready !== undefined

    Label {
        objectName: "deviceReady"
        visible: delegate.hasReady && delegate.modelObject.readyRequirement !== Device.DontCare
        enabled: !delegate.hasReady || delegate.modelObject.readyRequirement !== Device.Disabled
        text: delegate.hasReady && delegate.modelObject.ready ? MaterialSymbols.sensors
                                                             : MaterialSymbols.sensors_off
        font.family: MaterialSymbols.fontFamily
        font.pixelSize: 20
        color: enabled ? delegate.palette.highlightedText : delegate.palette.disabled.text
    }

    TextField {
        id: nameField

        objectName: "deviceName"
        visible: delegate.showObjectName || delegate.showName
        placeholderText: qsTr("Name")
        text: (delegate.showName ? delegate.modelObject?.name : delegate.modelObject?.objectName)
              ?? ""
        Layout.preferredWidth: Math.max(implicitWidth, contentWidth + leftPadding + rightPadding)
        onEditingFinished: {
            if (!delegate.modelObject)
                return
            if (delegate.showName)
                delegate.modelObject.name = text
            else
                delegate.modelObject.objectName = text
            ProjectManager.setShouldSave()
        }
    }

    Label {
        objectName: "deviceClass"
        text: String(delegate.objectHints.desc ?? "")
        textFormat: Text.PlainText
        font.bold: true
        color: delegate.palette.highlightedText
    }

    Label {
        objectName: "deviceSummary"
        visible: delegate.summaryFunction !== undefined
        text: delegate.summaryFunction !== undefined && delegate.modelObject
              ? String(delegate.summaryFunction(delegate.modelObject)) : ""
        textFormat: Text.PlainText
        font.bold: true
        color: delegate.palette.highlightedText
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
}
