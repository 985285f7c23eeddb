import QtQuick
import QtQuick.Layouts
import zel.utils

// The place in a row of a control that belongs to a module built after this one, so that it is
// made by module and type name, once the place is complete. A later `value` goes to the same
// control. The place takes the control's size, which arrives after the row was first laid out.
Item {
    id: holder

    required property string module
    required property string typeName
    // The control's property that takes `value`; `properties` are what else it starts with.
    required property string valueProperty
    property var value: null
    property var properties: ({})
    // Set once, by the holder itself.
    property Item control: null

    implicitWidth: holder.control?.implicitWidth ?? 0
    implicitHeight: holder.control?.implicitHeight ?? 0
    Layout.preferredWidth: implicitWidth
    Layout.preferredHeight: implicitHeight

    function show() {
        if (holder.control) {
            holder.control[holder.valueProperty] = holder.value
            return
        }
        const initial = Object.assign({}, holder.properties)
        initial[holder.valueProperty] = holder.value
        holder.control = ZelQml.loadQml(holder.module, holder.typeName, initial, holder)
    }

    onValueChanged: {
        if (holder.control)
            holder.show()
    }
    Component.onCompleted: holder.show()
}
