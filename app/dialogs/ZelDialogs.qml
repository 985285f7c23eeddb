pragma Singleton
import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T
import zel.utils
import app.dialogs

// How views open dialogs: created from the engine's one component cache (ZelQml.loadQml) on the
// window of the view that asks, opened at once and destroyed when they close.
QtObject {
    id: dialogs

    // A new `module`.`type` under `parent` with `properties`, or null (logged) when the type
    // cannot be made.
    function createObject(module, type, parent, properties) {
        const object = ZelQml.loadQml(module, type, properties ?? {}, parent ?? null)
        if (!object)
            console.warn("Failed to create component:", module, type)
        return object
    }

    function customDialogHelper(parent, module, type, properties, acceptCallback,
                                cancelCallback) {
        const dialog = createObject(module, type, ZelQml.windowOf(parent), properties)
        if (!dialog)
            return
        if (acceptCallback)
            dialog.accepted.connect(() => acceptCallback(dialog))
        if (cancelCallback)
            dialog.rejected.connect(() => cancelCallback(dialog))
        dialog.closed.connect(dialog.destroy)
        dialog.open()
    }

    function showMessageDialog(parent, title, message, closedCallback) {
        const dialog = createObject("app.dialogs", "MessageDialog", ZelQml.windowOf(parent),
                                    { title: title, text: message,
                                      standardButtons: T.Dialog.Ok })
        if (!dialog)
            return
        dialog.closed.connect(() => {
            if (closedCallback)
                closedCallback(dialog)
            dialog.destroy()
        })
        dialog.open()
    }

    function showOkDialog(parent, title, text, acceptCallback) {
        customDialogHelper(parent, "app.dialogs", "MessageDialog",
                           { title: title, text: text, standardButtons: T.Dialog.Ok },
                           acceptCallback)
    }

    function showOkCancelDialog(parent, title, text, acceptCallback, cancelCallback) {
        customDialogHelper(parent, "app.dialogs", "MessageDialog",
                           { title: title, text: text,
                             standardButtons: T.Dialog.Ok | T.Dialog.Cancel },
                           acceptCallback, cancelCallback)
    }

    function showYesNoDialog(parent, title, text, acceptCallback, cancelCallback) {
        customDialogHelper(parent, "app.dialogs", "MessageDialog",
                           { title: title, text: text,
                             standardButtons: T.Dialog.Yes | T.Dialog.No },
                           acceptCallback, cancelCallback)
    }

    function showInputDialog(parent, title, text, acceptCallback, rejectCallback) {
        customDialogHelper(parent, "app.dialogs", "InputDialog", { title: title, text: text },
                           acceptCallback, rejectCallback)
    }

    // The about dialog on the window of `parent`.
    function showAboutPage(parent) {
        customDialogHelper(parent, "app.dialogs", "AboutPopup", {})
    }

    property Component colorDialogComponent: Component {
        ColorDialog {}
    }

    // The platform's colour chooser opened on `selectedColor`; the callback reads
    // `dialog.selectedColor`. Cancelling calls nothing.
    function showColorPickerDialog(parent, selectedColor, acceptCallback) {
        const dialog = dialogs.colorDialogComponent.createObject(null, {
            selectedColor: selectedColor,
            parentWindow: ZelQml.windowOf(parent)
        })
        dialog.accepted.connect(() => {
            if (acceptCallback)
                acceptCallback(dialog)
            dialog.destroy()
        })
        dialog.rejected.connect(() => dialog.destroy())
        dialog.open()
        return dialog
    }

    property Component fileDialogComponent: Component {
        FileDialog {}
    }

    // A file dialog with the opener's `properties` (`title`, `fileMode`, `nameFilters`,
    // `selectedFile`, ...; by default one existing file is opened). The callbacks get the dialog,
    // whose `selectedFile` is the chosen file's URL. Saving goes through the platform's dialog
    // where there is one, else through a save dialog of ours: Qt Quick's own file dialog cannot
    // save under a name that does not exist yet.
    function showOpenFileDialog(parent, properties, acceptCallback, cancelCallback) {
        const initial = Object.assign({}, properties ?? { fileMode: FileDialog.OpenFile })
        const window = ZelQml.windowOf(parent)
        if (initial.fileMode === FileDialog.SaveFile && !PlatformDialogs.nativeFileDialog) {
            delete initial.parentWindow
            const saveDialog = createObject("app.dialogs", "SaveFileDialog", window, initial)
            if (!saveDialog)
                return null
            if (acceptCallback)
                saveDialog.accepted.connect(() => acceptCallback(saveDialog))
            if (cancelCallback)
                saveDialog.rejected.connect(() => cancelCallback(saveDialog))
            saveDialog.closed.connect(saveDialog.destroy)
            saveDialog.open()
            return saveDialog
        }
        initial.parentWindow = window
        const dialog = dialogs.fileDialogComponent.createObject(null, initial)
        dialog.accepted.connect(() => {
            if (acceptCallback)
                acceptCallback(dialog)
            dialog.destroy()
        })
        dialog.rejected.connect(() => {
            if (cancelCallback)
                cancelCallback(dialog)
            dialog.destroy()
        })
        dialog.open()
        return dialog
    }

    property Component folderDialogComponent: Component {
        FolderDialog {}
    }

    // The platform's folder chooser; `dialog.selectedFolder` holds the choice.
    function showFolderDialog(parent, properties, acceptCallback, cancelCallback) {
        const initial = Object.assign({}, properties
                                      ?? { currentFolder: File.pathToUrl(File.documentsPath()) })
        initial.parentWindow = ZelQml.windowOf(parent)
        const dialog = dialogs.folderDialogComponent.createObject(null, initial)
        dialog.accepted.connect(() => {
            if (acceptCallback)
                acceptCallback(dialog)
            dialog.destroy()
        })
        dialog.rejected.connect(() => {
            if (cancelCallback)
                cancelCallback(dialog)
            dialog.destroy()
        })
        dialog.open()
    }
}
