pragma Singleton
import QtQuick
import QtQuick.Templates as T
import zel.utils
import zel.core
import zel.automation
import app.dialogs

// How views open dialogs: made from the engine's one component cache (ZelQml.component) on the
// window of the view that asks, opened at once and destroyed once they close. A caller keeps no
// reference: its callbacks get the dialog, alive while they run, and at most one of them runs.
// Every front end returns the dialog it opened, or null when none could be made.
QtObject {
    id: dialogs

    // FileDialog's modes OpenFile (a dialog asked for without one) and SaveFile by value, for the
    // service and its callers that do not import Qt Quick Dialogs: it loads with the first dialog
    // that needs it, not with the window.
    readonly property int openFileMode: 0
    readonly property int saveFileMode: 2

    // References into ZelQml's cache by "module.Type", so that a failure is told once.
    readonly property var componentCache: ({})

    // The kept component of `module`.`type`, compiled at the first request. A type that cannot
    // be compiled is told once (critical, then its errors) and stays in error.
    function getComponent(module, type) {
        const key = module + "." + type
        if (!Object.prototype.hasOwnProperty.call(componentCache, key)) {
            const component = ZelQml.component(module, type)
            if (!component || component.status === Component.Error) {
                console.error("Failed to create component:", key)
                if (component)
                    ZelQml.log("", component.errorString())
            }
            componentCache[key] = component
        }
        return componentCache[key]
    }

    // The file of `module`.`type` in the module's resources, for loaders that must hand initial
    // (required) properties to the type; empty while the type is in error.
    function typeUrl(module, type) {
        const component = getComponent(module, type)
        if (!component || component.status !== Component.Ready)
            return ""
        return "qrc:/" + module.replace(/\./g, "/") + "/" + type + ".qml"
    }

    // A new `module`.`type` under `parent` with `properties`, or null when the type is in error
    // or no instance can be made (a required property missing, for one).
    function createObject(module, type, parent, properties) {
        const component = getComponent(module, type)
        if (!component || component.status !== Component.Ready)
            return null
        // Made by ZelQml so that the parent is there before the object completes: a popup
        // needs its window early.
        return ZelQml.loadQml(module, type, properties ?? {}, parent ?? null)
    }

    // A function that compiles `module`.`type` at its first call and returns that component,
    // one of its own: a dialog may name a type that itself opens dialogs through this service.
    function lazyComponentMaker(module, type) {
        let component = null
        return function() {
            if (!component)
                component = ZelQml.component(module, type)
            if (!component)
                console.error("Error loading component", module + "." + type)
            else if (component.status === Component.Error)
                console.error("Error loading component", component.errorString())
            return component
        }
    }

    // The window a dialog for `parent` goes on: the one that shows it, else the one with the
    // focus; none is told.
    function _windowFor(parent) {
        const window = ZelQml.windowOf(parent ?? null) ?? PlatformDialogs.focusWindow()
        if (!window)
            console.warn("[dialogs] No window for dialog")
        return window
    }

    function customDialogHelper(parent, module, type, properties, acceptCallback,
                                cancelCallback) {
        const window = _windowFor(parent)
        if (!window)
            return null
        const dialog = createObject(module, type, window, properties)
        if (!dialog)
            return null
        if (acceptCallback)
            dialog.accepted.connect(() => acceptCallback(dialog))
        if (cancelCallback)
            dialog.rejected.connect(() => cancelCallback(dialog))
        // After the callbacks, and deferred: they read a live dialog.
        dialog.closed.connect(dialog.destroy)
        dialog.open()
        return dialog
    }

    // A platform dialog from `comp` for `parent`; `properties` gains the key parentWindow.
    function nativeDialogHelper(parent, comp, properties, acceptCallback, cancelCallback) {
        const window = _windowFor(parent)
        if (!window)
            return null
        properties.parentWindow = window
        const dialog = comp ? comp.createObject(parent ?? null, properties) : null
        if (!dialog)
            return null
        if (acceptCallback)
            dialog.accepted.connect(() => acceptCallback(dialog))
        if (cancelCallback)
            dialog.rejected.connect(() => cancelCallback(dialog))
        dialog.accepted.connect(() => dialog.destroy())
        dialog.rejected.connect(() => dialog.destroy())
        dialog.open()
        return dialog
    }

    function showInputDialog(parent, title, text, acceptCallback, rejectCallback) {
        return customDialogHelper(parent, "app.dialogs", "InputDialog",
                                  { title: title, text: text }, acceptCallback, rejectCallback)
    }

    // The callback runs once however the message ends.
    function showMessageDialog(parent, title, message, closedCallback) {
        return customDialogHelper(parent, "app.dialogs", "MessageDialog",
                                  { title: title, text: message }, closedCallback, closedCallback)
    }

    function showBasicDialog(parent, properties, acceptCallback, cancelCallback) {
        return customDialogHelper(parent, "app.dialogs", "OkCancelDialog", properties,
                                  acceptCallback, cancelCallback)
    }

    function showOkCancelDialog(parent, title, text, acceptCallback, cancelCallback) {
        return showBasicDialog(parent, { title: title, text: text }, acceptCallback,
                               cancelCallback)
    }

    function showYesNoDialog(parent, title, text, acceptCallback, cancelCallback) {
        return showBasicDialog(parent, { title: title, text: text,
                                         standardButtons: T.Dialog.Yes | T.Dialog.No },
                               acceptCallback, cancelCallback)
    }

    function showOkDialog(parent, title, text, acceptCallback, cancelCallback) {
        return showBasicDialog(parent, { title: title, text: text,
                                         standardButtons: T.Dialog.Ok },
                               acceptCallback, cancelCallback)
    }

    // The help window on `text` (a page or a class link); it ends its own life when closed.
    function showHelpDialog(parent, title, text) {
        const window = _windowFor(parent)
        if (!window)
            return null
        const dialog = createObject("app.dialogs", "HelpDialog", window,
                                    { title: title, text: text })
        if (dialog)
            dialog.show()
        return dialog
    }

    // On the page of `componentId`, or on the main page without one.
    function showParameterPropertiesDialog(parent, parameter, componentId) {
        return customDialogHelper(parent, "app.dialogs", "ParameterPropertiesDialog",
                                  { parameter: parameter,
                                    initialComponentId: componentId === undefined
                                                        ? -1 : componentId })
    }

    // With `requiredRight` (a role right's name) the editor is usable only under that right.
    function showPropertyEditorDialog(parent, target, title, acceptCallback, rejectCallback,
                                      requiredRight) {
        return customDialogHelper(parent, "app.dialogs", "PropertyEditorDialog",
                                  { target: target, title: title,
                                    requiredRight: requiredRight ?? "" }, acceptCallback,
                                  rejectCallback)
    }

    function objectListEditor(parent, objectModelEdit_, objectModelSource_, title_) {
        return customDialogHelper(parent, "app.dialogs", "ObjectListEditorDialog",
                                  { objectModelEdit: objectModelEdit_,
                                    objectModelSource: objectModelSource_, title: title_ })
    }

    // The accept callback reads `dialog.selectedFont`; empty stands for the default font.
    function showFontPickerDialog(parent, selectedFont, acceptCallback, cancelCallback) {
        return customDialogHelper(parent, "app.dialogs", "FontPickerDialog",
                                  { selectedFont: selectedFont }, acceptCallback,
                                  cancelCallback)
    }

    // One of the named objects of `objectModel_`; the accept callback reads
    // `dialog.selectedObject`, null for none. `unnamedLabel_`: the property under whose text an
    // object without a name is listed (none when absent).
    function selectObjectRef(parent, selectedObject_, objectModel_, title_, acceptCallback,
                             rejectCallback, unnamedLabel_) {
        return customDialogHelper(parent, "app.dialogs", "NamedObjectSelectorDialog",
                                  { selectedObject: selectedObject_, objectModel: objectModel_,
                                    title: title_, unnamedLabel: unnamedLabel_ ?? "" },
                                  acceptCallback, rejectCallback)
    }

    function selectParameter(parent, selectedParameter, acceptCallback, rejectCallback) {
        return selectObjectRef(parent, selectedParameter, Context.namedParameters,
                               qsTr("Select Parameter"), acceptCallback, rejectCallback)
    }

    function selectProgram(parent, selectedProgram, acceptCallback, rejectCallback) {
        return selectObjectRef(parent, selectedProgram, Programs.programs,
                               qsTr("Select Program"), acceptCallback, rejectCallback)
    }

    function selectDashboard(parent, selectedDashboard, acceptCallback, rejectCallback) {
        // The dashboards' module comes after this one: their manager is found at run time.
        const manager = ZelQml.singleton("app.dashboard", "DashboardManager")
        return selectObjectRef(parent, selectedDashboard, manager?.dashboards ?? null,
                               qsTr("Select Dashboard"), acceptCallback, rejectCallback)
    }

    // The about dialog on the window of `parent`.
    function showAboutPage(parent) {
        return customDialogHelper(parent, "app.dialogs", "AboutPopup", {})
    }

    // The platform's dialogs, each in a document of its own compiled at its first opening: Qt
    // Quick Dialogs loads with the first of them, not with the service.
    readonly property var _colorSelector: lazyComponentMaker("app.dialogs", "PlatformColorDialog")
    readonly property var _openFileDialog: lazyComponentMaker("app.dialogs", "PlatformFileDialog")
    readonly property var _folderDialog: lazyComponentMaker("app.dialogs", "PlatformFolderDialog")

    // The colour picker opened on `selectedColor`; the accept callback reads
    // `dialog.selectedColor`.
    function showColorPickerDialog(parent, selectedColor, acceptCallback, cancelCallback) {
        return customDialogHelper(parent, "app.dialogs", "ColorPickerDialog",
                                  { selectedColor: selectedColor }, acceptCallback,
                                  cancelCallback)
    }

    // The platform's colour chooser with the opener's `properties` (an object).
    function showColorDialog(parent, properties, acceptCallback, cancelCallback) {
        return nativeDialogHelper(parent, dialogs._colorSelector(), properties, acceptCallback,
                                  cancelCallback)
    }

    // A file dialog with the opener's `properties` (`title`, `fileMode`, `nameFilters`,
    // `selectedFile`, ...; by default one existing file is opened). The callbacks get the dialog,
    // whose `selectedFile` is the chosen file's URL (`selectedFiles` all of them, for
    // FileDialog.OpenFiles). Saving, opening one file and opening several go through the
    // platform's dialog where there is one, else through the file dialog of ours, one layout for
    // all: Qt Quick's own file dialog cannot save under a name that does not exist yet, and
    // takes a typed path only after Ctrl+L.
    function showOpenFileDialog(parent, properties, acceptCallback, cancelCallback) {
        const initial = properties ?? { fileMode: dialogs.openFileMode }
        const mode = initial.fileMode ?? dialogs.openFileMode
        // Each of the three file modes (save, open one, open several) goes through ours.
        if (!PlatformDialogs.nativeFileDialog) {
            const saveProperties = Object.assign({ fileMode: mode }, initial)
            delete saveProperties.parentWindow
            return customDialogHelper(parent, "app.dialogs", "SaveFileDialog", saveProperties,
                                      acceptCallback, cancelCallback)
        }
        return nativeDialogHelper(parent, dialogs._openFileDialog(), initial, acceptCallback,
                                  cancelCallback)
    }

    // The platform's folder chooser, by default in the documents folder;
    // `dialog.selectedFolder` holds the choice.
    function showFolderDialog(parent, properties, acceptCallback, cancelCallback) {
        return nativeDialogHelper(parent, dialogs._folderDialog(),
                                  properties ?? { currentFolder:
                                                  File.pathToUrl(File.documentsPath()) },
                                  acceptCallback, cancelCallback)
    }
}
