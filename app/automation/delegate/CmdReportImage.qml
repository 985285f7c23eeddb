import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.core
import app.icons

// REPORT_IMAGE: a picture of the project drawn into the report, or stored in a variable. The
// box offers no image (the empty entry) and the project's images, and follows the stored name;
// a name the project no longer has stays stored and shows no entry. A choice marks no project:
// the change check finds it.
StatementBase {
    id: editor

    readonly property var parameters: editor.statement ? editor.statement.parameters : null

    StatementRectangle {
        id: frame

        objectName: "frame"
        statementBase: editor

        ColumnLayout {
            objectName: "column"
            width: Math.max(implicitWidth, editor.availableWidth / Math.max(frame.zoom, 0.01) - 4)

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.trending_up
                }
                Label {
                    objectName: "commandLabel"
                    text: qsTr("REPORT IMAGE")
                }
                ComboBox {
                    id: imageBox

                    objectName: "imageBox"
                    property var target: editor.parameters
                    property string property: "image"
                    readonly property int storedIndex: {
                        const stored = imageBox.target ? imageBox.target[imageBox.property]
                                                       : undefined
                        return imageBox.model.indexOf(stored === undefined || stored === null
                                                      ? "" : "" + stored)
                    }

                    // The box picks an entry of its own when its model or count changes; the
                    // stored one is shown again after each.
                    function showStored() {
                        if (imageBox.currentIndex !== imageBox.storedIndex)
                            imageBox.currentIndex = imageBox.storedIndex
                    }

                    model: [""].concat(Project.imageNames)
                    Component.onCompleted: imageBox.showStored()
                    onStoredIndexChanged: imageBox.showStored()
                    onModelChanged: imageBox.showStored()
                    onCountChanged: imageBox.showStored()
                    onActivated: index => {
                        const chosen = imageBox.model[index]
                        if (imageBox.target && imageBox.target[imageBox.property] !== chosen)
                            imageBox.target[imageBox.property] = chosen
                    }
                }
                ReportResultSelector {
                    objectName: "resultSelector"
                    parameters: editor.parameters
                }
                Item {
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    objectName: "expando"
                    target: editor.parameters
                    property: "expanded"
                }
            }

            Loader {
                objectName: "optionsLoader"
                active: !!(editor.parameters && editor.parameters.expanded)
                visible: active
                Layout.leftMargin: 20
                Layout.fillWidth: true

                sourceComponent: ColumnLayout {
                    objectName: "options"

                    RowLayout {
                        Label {
                            text: qsTr("Width [% of page width]")
                        }
                        StatementExpressionEditor {
                            objectName: "widthField"
                            target: editor.parameters
                            property: "width"
                            placeholderText: qsTr("Width")
                        }
                    }
                    RowLayout {
                        Label {
                            text: qsTr("Aspect ratio [%]")
                        }
                        StatementExpressionEditor {
                            objectName: "aspectField"
                            target: editor.parameters
                            property: "aspect_ratio"
                            placeholderText: qsTr("Aspect ratio")
                        }
                    }
                }
            }
        }
    }
}
