import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.icons
import zel.serialize
import zel.utils
import doc.help

// A sub-object owned by `target` (a device's connection, a controller's settings): a bar that
// opens and closes the sub-object's own property editor beneath it, and, where the property is
// writable and the catalogue offers more than one class for it, a chooser that replaces the
// sub-object by a new one of another class or removes it. The open state is kept per object and
// property in view state, so a rebuilt editor opens alike. Not a property edit base: it has no
// tool tip and no write of its own, but takes the same properties, so it loads like the others.
Control {
    id: editor

    property QtObject target
    property string property
    property string overlayType
    property string type
    property var propertyData
    property var hints: ClassDescriptions.propertyHintsFor(editor.target, editor.property,
                                                           editor.overlayType)
    readonly property string description: typeof editor.hints?.desc === "string"
                                          && editor.hints.desc !== ""
                                          ? editor.hints.desc : editor.property
    property bool editable: editor.propertyData?.writable ?? false
    property bool modifiesProject: true
    readonly property var value: editor.target ? editor.target[editor.property] ?? null : null
    readonly property var subclasses: Array.isArray(editor.hints?.subclasses)
                                      ? editor.hints.subclasses : null
    readonly property string expandedKey: "_expanded_" + editor.property
    readonly property var chooserModel: {
        if (!editor.subclasses)
            return []
        const entries = editor.subclasses.map(className => ({
            value: className,
            text: String(ClassDescriptions.objectHintsForName(className).desc ?? "")
        }))
        entries.push({ value: "", text: qsTr("(none)") })
        return entries
    }
    readonly property string currentClass: editor.value ? ZelQml.objectClassName(editor.value)
                                                        : ""

    // Puts a new object of `className` from its template into the property ("" removes the
    // object). The old object is deleted only once the property holds the new one; a class that
    // cannot be made keeps the old object. Choosing the class already in place changes nothing.
    // True when the property changed.
    function replaceWith(className) {
        if (!editor.target || className === editor.currentClass)
            return false
        const old = editor.value
        let object = null
        if (className !== "") {
            const template = ClassDescriptions.objectHintsForName(className)._create
            // The context has said why when it could not make the object.
            object = template ? JsonContext.newContext().constructFromJson("", template,
                                                                           editor.target)
                              : null
            if (!object)
                return false
        }
        editor.target[editor.property] = object
        if (editor.target[editor.property] !== object) {
            // The setter refused it: the old object stays in place.
            if (object)
                ZelQml.objectDeleteLater(object)
            return false
        }
        if (old)
            ZelQml.objectDeleteLater(old)
        // A swap is a change of the project whatever the rows below count as.
        ProjectManager.setShouldSave()
        return true
    }

    padding: 0
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Layout.fillWidth: true

    contentItem: ColumnLayout {
        id: column

        spacing: 0

        RowLayout {
            Layout.preferredHeight: 20
            Layout.fillWidth: true
            spacing: 2

            Button {
                id: bar

                objectName: "propertyEditObjectBar"
                text: editor.description
                checkable: true
                font.bold: true
                Layout.preferredHeight: 20
                Layout.fillWidth: true
                checked: {
                    const stored = editor.target
                                   ? editor.ViewState.get(editor.target, editor.expandedKey)
                                   : undefined
                    return typeof stored === "boolean" ? stored : !!editor.hints?.inline
                }
                onToggled: {
                    if (editor.target)
                        editor.ViewState.set(editor.target, editor.expandedKey, bar.checked)
                }
                indicator: Text {
                    x: bar.leftPadding
                    width: implicitWidth
                    height: bar.height
                    text: bar.checked ? MaterialSymbols.arrow_drop_up
                                      : MaterialSymbols.arrow_drop_down
                    font.family: MaterialSymbols.fontFamily
                    font.pixelSize: 16
                    color: bar.palette.highlightedText
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                }
                contentItem: ButtonContent {}
                background: ButtonBackground {}
            }

            ComboBox {
                id: chooser

                objectName: "propertyEditObjectChooser"
                visible: editor.editable && editor.subclasses !== null
                         && editor.subclasses.length > 1
                model: editor.chooserModel
                textRole: "text"
                valueRole: "value"
                Layout.preferredHeight: 20
                function follow() {
                    chooser.currentIndex = Qt.binding(
                                () => chooser.indexOfValue(editor.currentClass))
                }
                Component.onCompleted: chooser.follow()
                // A choice that changed nothing shows the class in place again.
                onActivated: index => {
                    editor.replaceWith(editor.chooserModel[index].value)
                    chooser.follow()
                }
            }
        }

        Loader {
            objectName: "propertyEditObjectNested"
            active: bar.checked && editor.value !== null
            Layout.fillWidth: true
            sourceComponent: Item {
                implicitWidth: nested.implicitWidth + nested.x
                implicitHeight: nested.implicitHeight + nested.y

                Rectangle {
                    objectName: "propertyEditObjectGuide"
                    x: 2
                    width: 1
                    height: parent.height
                    color: editor.palette.highlight
                    opacity: 0.5
                }

                PropertyEditor {
                    id: nested

                    x: 10
                    y: 8
                    width: parent.width - nested.x
                    target: editor.value
                    overlayType: String(editor.hints?.overlayType ?? "")
                    modifiesProject: editor.modifiesProject
                }
            }
        }
    }
}
