import QtQuick
import app.core
import zel.core
import zel.serialize
import zel.utils

// The hardware page of the main window. It owns the project entry "context.json": the device
// tree, indented by 2 spaces. The entry is kept whether or not the page was ever shown.
Item {
    Connections {
        target: ProjectManager

        function onClear() {
            DeviceTree.clear()
        }

        function onLoadFromZip(storage) {
            console.debug("[context] load project")
            const data = storage.read("context.json")
            if (ZelQml.byteArrayLength(data) === 0)
                return
            JsonContext.fromJson(DeviceTree, JSON.parse(ZelQml.byteArrayToString(data)))
        }

        function onSaveToZip(storage) {
            console.debug("[context] save project")
            storage.write("context.json",
                          ZelQml.stringToByteArray(JSON.stringify(JsonContext.toJson(DeviceTree),
                                                                  null, 2)))
        }
    }
}
