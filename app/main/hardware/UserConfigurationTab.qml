import QtQuick
import app.core
import zel.serialize
import zel.utils

// The calculations page of the main window. It owns the project entry "userconfig.json": the
// user configuration, indented by 2 spaces. The entry is kept whether or not the page was ever
// shown.
Item {
    Connections {
        target: ProjectManager

        function onClear() {
            UserConfiguration.clear()
        }

        function onLoadFromZip(storage) {
            console.debug("[userconfig] load project")
            const data = storage.read("userconfig.json")
            if (ZelQml.byteArrayLength(data) === 0)
                return
            JsonContext.fromJson(UserConfiguration,
                                 JSON.parse(ZelQml.byteArrayToString(data)))
        }

        function onSaveToZip(storage) {
            console.debug("[userconfig] save project")
            storage.write("userconfig.json",
                          ZelQml.stringToByteArray(JSON.stringify(
                                  JsonContext.toJson(UserConfiguration), null, 2)))
        }
    }
}
