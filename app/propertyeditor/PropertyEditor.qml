pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.components
import app.dialogs
import zel.utils
import doc.help
import "editorchoice.mjs" as EditorChoice

// Edits the properties of `target` as the class descriptions present them: one row per property
// that is writable and designable (or that its hints make `visible`), in property order, each
// with the editor its edit type or type name calls for; then "Show more..." for advanced
// properties, one button per described method, and the extra editor the class may name. The
// editors are loaded by file name from this folder: a kind of editor not built yet leaves its
// row empty. `modifiesProject` false says that the edits are no project change (the role
// editor's, whose target is no project object).
ColumnLayout {
    id: editor

    required property QtObject target
    property string overlayType
    property bool displayAdvanced: editor.target
                                   ? editor.ViewState.get(editor.target, "_displayAdvanced") === true
                                   : false
    readonly property bool hasAdvancedProperties: editor.displayModel.hasAdvancedProperties
    property bool modifiesProject: true
    readonly property var objectHints: ClassDescriptions.objectHintsFor(editor.target)

    readonly property var displayModel: {
        const model = { propertyList: [], hasAdvancedProperties: false }
        if (!editor.target)
            return model
        for (const record of ZelQml.propertyListEx(editor.target, ZelQml.PL_NoObjectName)) {
            const hints = ClassDescriptions.propertyHintsFor(editor.target, record.name,
                                                             editor.overlayType)
            record.hints = hints
            if (hints.advanced !== undefined) {
                model.hasAdvancedProperties = model.hasAdvancedProperties || !!hints.advanced
                if (!editor.displayAdvanced && hints.advanced)
                    continue
            }
            if (hints.visible !== undefined ? hints.visible === true
                                            : record.writable && record.designable) {
                model.propertyList.push(record)
            }
        }
        return model
    }

    readonly property var methods: {
        if (!editor.target)
            return []
        return ZelQml.methodList(editor.target).filter(method => {
            if (method.returnType !== "void" || (method.parameterNames ?? []).length > 0)
                return false
            method.hints = ClassDescriptions.propertyHintsFor(editor.target, method.name,
                                                              editor.overlayType)
            return method.hints.visible === true
        })
    }

    // The editor file for one property record.
    function editorFile(record) {
        return EditorChoice.editorFile(record)
    }

    AlignmentGroup.mode: AlignmentGroup.Grouped
    AlignmentGroup.marginMax: 200

    Repeater {
        model: editor.displayModel.propertyList

        Loader {
            id: row

            required property var modelData

            Layout.fillWidth: row.item ? row.item.Layout.fillWidth : false

            Component.onCompleted: {
                const url = Qt.resolvedUrl(editor.editorFile(row.modelData))
                // A kind of editor that is not built yet leaves the row empty.
                if (!File.exists(File.urlToPath(url)))
                    return
                row.setSource(url, {
                    target: Qt.binding(() => editor.target),
                    property: Qt.binding(() => row.modelData.name),
                    type: Qt.binding(() => row.modelData.type),
                    propertyData: Qt.binding(() => row.modelData),
                    overlayType: Qt.binding(() => editor.overlayType),
                    modifiesProject: editor.modifiesProject
                })
            }
        }
    }

    Button {
        objectName: "propertyEditorShowMore"
        text: qsTr("Show more...")
        font.bold: true
        Layout.preferredHeight: 20
        visible: editor.hasAdvancedProperties && !editor.displayAdvanced
        contentItem: ButtonContent {}
        background: ButtonBackground {}
        onClicked: {
            editor.displayAdvanced = true
            editor.ViewState.set(editor.target, "_displayAdvanced", true)
        }
    }

    Repeater {
        model: editor.methods

        Button {
            required property var modelData

            objectName: "propertyEditorMethod"
            text: modelData.hints.desc
            onClicked: {
                const call = () => editor.target[modelData.name]()
                if (modelData.hints.confirm)
                    ZelDialogs.showOkCancelDialog(editor, modelData.hints.desc,
                                                  modelData.hints.confirm, call)
                else
                    call()
            }
        }
    }

    // A device's parameters; the list arrives with its own file and takes no room before.
    Loader {
        id: parameterList

        objectName: "propertyEditorParameterList"
        readonly property url file: Qt.resolvedUrl("ParameterList.qml")
        readonly property bool isDevice: ZelQml.instanceOf(editor.target, "zel::Device")

        active: parameterList.isDevice && File.exists(File.urlToPath(parameterList.file))
        visible: parameterList.active
        Layout.fillWidth: true
        Component.onCompleted: parameterList.setSource(parameterList.file, {
            device: Qt.binding(() => editor.target)
        })
    }

    // The class's extra editor, made once for the target of this moment. The module and type
    // names pass the component cache's check first, so no text of the catalogue becomes QML.
    Component.onCompleted: {
        const extra = editor.objectHints?._editor
        if (!extra)
            return
        const module = String(extra.module ?? "")
        const type = String(extra.type ?? "")
        const component = ZelQml.component(module, type)
        if (!component) {
            console.warn("Failed to create component",
                         `"${module}" "${type}" is no module URI and type name`)
            return
        }
        if (component.status === Component.Error) {
            console.warn("Failed to create component", component.errorString().trim())
            return
        }
        if (!ZelQml.loadQml(module, type, { target: editor.target }, editor))
            console.warn("Failed to create component", `${module} ${type}:`,
                         "no instance could be made for this target")
    }
}
