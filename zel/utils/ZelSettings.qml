import QtQml
import zel.utils

// A settings object stored as a JSON file, by default the file named by objectName. Declare the
// settings as properties; call load() from onLoadSettings to have them before the scene completes.
SettingsTemplate {
    id: settings

    function save(filename) {
        return File.secureSave(filename === undefined ? settings.objectName : filename, json())
    }

    function load(filename) {
        const text = File.load(filename === undefined ? settings.objectName : filename)
        if (text.length === 0)
            return false
        return assign(text)
    }

    function mergeFromObject(other) {
        assign(JSON.stringify(other))
    }

    function json() {
        return JSON.stringify(settings, null, 2)
    }

    // Copies the members that name properties of this object, objectName excepted; false (with a
    // warning) for text that is not a JSON object, which changes nothing.
    function assign(json) {
        let values
        try {
            values = JSON.parse(json)
        } catch (error) {
            console.warn("ZelSettings.assign", settings.objectName, error.message)
            return false
        }
        if (values === null || typeof values !== "object" || Array.isArray(values)) {
            console.warn("ZelSettings.assign", settings.objectName, "not a JSON object")
            return false
        }
        for (const name in values) {
            if (name !== "objectName" && ZelQml.typeOfProperty(settings, name) !== "")
                settings[name] = values[name]
        }
        return true
    }
}
