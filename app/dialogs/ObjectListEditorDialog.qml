import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.dialogs

// Composes an ordered list of objects from a filtered list of available ones: the edited list
// on the left, the available objects under a filter on the right. Objects are added by dragging
// them across or by a double-click or Return, reordered by dragging within the edited list and
// removed by dragging them back, by a double-click, Return or Delete. Every edit applies at once
// through the list's own operations; Close is the only button and there is nothing to cancel.
// Names dropped on the edited list resolve against the whole source model, whatever the filter
// shows.
DialogBase {
    id: dialog

    required property var objectModelEdit
    required property var objectModelSource

    modal: true
    standardButtons: Dialog.Close
    width: 600
    height: 600

    onClosed: dialog.destroy()
    Component.onCompleted: editList.forceActiveFocus()

    SearchableParameterModel {
        id: searchModel

        sourceModel: dialog.objectModelSource
    }

    DropArea {
        objectName: "outerDropArea"
        anchors.fill: parent

        // Only the two lists take drops; the label, the field and the gaps refuse them.
        onDropped: drop => drop.accepted = false

        GridLayout {
            anchors.fill: parent
            flow: GridLayout.TopToBottom
            rows: 2

            Label {
                objectName: "editLabel"
                text: "Selected Parameters"
            }

            Control {
                id: editFrame

                objectName: "editFrame"
                Layout.fillWidth: true
                Layout.fillHeight: true
                focusPolicy: Qt.NoFocus
                padding: 2

                background: FocusBorder {
                    control: editFrame
                    visualFocus: editList.activeFocus
                }

                contentItem: ObjectListEditor {
                    id: editList

                    objectName: "editList"
                    objectModel: dialog.objectModelEdit
                    objectModelSource: dialog.objectModelSource
                }
            }

            TextField {
                id: filter

                objectName: "filterField"
                Layout.fillWidth: true
                placeholderText: "Filter Available Parameters"
                Keys.forwardTo: [sourceList]

                onTextEdited: searchModel.filterString = filter.text
            }

            Control {
                id: sourceFrame

                objectName: "sourceFrame"
                Layout.fillWidth: true
                Layout.fillHeight: true
                focusPolicy: Qt.NoFocus
                padding: 2

                background: FocusBorder {
                    control: sourceFrame
                    visualFocus: sourceList.activeFocus
                }

                contentItem: ObjectListView {
                    id: sourceList

                    objectName: "sourceList"
                    objectModel: searchModel

                    onObjectSelected: object => dialog.objectModelEdit.append(object)
                    onDropped: drop => drop.acceptProposedAction()
                }
            }
        }
    }
}
