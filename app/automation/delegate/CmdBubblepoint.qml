import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.bubblepoint
import app.components
import app.icons

// BUBBLEPOINT: fits a model to logged flow over pressure and finds the bubble point in it. The
// form is always open. The boxes' numbers are those of the Bubblepoint enumerations; a stored
// number outside them (an older program) shows no entry and no expression.
StatementBase {
    id: editor

    readonly property var parms: editor.statement ? editor.statement.parameters : null

    readonly property var methodExplanations: [
        qsTr("Intersection of the fitted model with the threshold."),
        qsTr("Intersection of the tangent line of the fitted model at the given threshold with the model baseline."),
        qsTr("Intersection of the tangent line of the data with the data's baseline at the threshold."),
    ]

    StatementRectangle {
        id: frame

        objectName: "frame"
        statementBase: editor

        ColumnLayout {
            objectName: "column"
            spacing: 0

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.calculate
                }
                Label {
                    objectName: "commandLabel"
                    text: "BUBBLEPOINT"
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                objectName: "form"
                Layout.leftMargin: 20
                Layout.rightMargin: 4
                Layout.bottomMargin: 4

                StatementArgument {
                    objectName: "flowArgument"
                    name: qsTr("Flow")
                    description: qsTr("Measured gas flow (input)")
                    placeholderText: qsTr("Flow Parameter")
                    target: editor.parms
                    property: "flow"
                }
                StatementArgument {
                    objectName: "pressureArgument"
                    name: qsTr("Pressure")
                    description: qsTr("Measured gas pressure (input)")
                    placeholderText: qsTr("Pressure Parameter")
                    target: editor.parms
                    property: "pressure"
                }
                RowLayout {
                    objectName: "modelHeading"

                    Label {
                        text: qsTr("Model")
                    }
                    Label {
                        text: qsTr("The model is fitted to the data using the least squares method.")
                        font.italic: true
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                EnumField {
                    objectName: "modelBox"
                    target: editor.parms
                    property: "model_function"
                    textRole: "text"
                    valueRole: "value"
                    Layout.preferredWidth: 140
                    model: [
                        { value: Bubblepoint.FnAutomatic, text: qsTr("Automatic") },
                        { value: Bubblepoint.FnLogistic, text: qsTr("Logistic") },
                        { value: Bubblepoint.FnExtremeValue, text: qsTr("Extreme Value") },
                        { value: Bubblepoint.FnGaussian, text: qsTr("Gaussian") },
                        { value: Bubblepoint.FnLorentzian1, text: qsTr("Lorentzian (w=0.001)") },
                        { value: Bubblepoint.FnLorentzian10, text: qsTr("Lorentzian (w=0.01)") },
                        { value: Bubblepoint.FnLorentzian100, text: qsTr("Lorentzian (w=0.1)") },
                        { value: Bubblepoint.FnLorentzian1000, text: qsTr("Lorentzian (w=1)") },
                        { value: Bubblepoint.FnLinear, text: qsTr("Linear") },
                        { value: Bubblepoint.FnQuadratic, text: qsTr("Quadratic") },
                        { value: Bubblepoint.FnCubic, text: qsTr("Cubic") },
                    ]
                }
                Label {
                    objectName: "modelExpressionLabel"
                    text: {
                        const value = editor.parms ? editor.parms.model_function : undefined
                        return typeof value === "number" && Number.isInteger(value)
                                && value >= Bubblepoint.FnLogistic && value <= Bubblepoint.FnCubic
                               ? Bubblepoint.modelExpression(value) : ""
                    }
                }
                StatementArgument {
                    objectName: "timeMinArgument"
                    name: qsTr("Time Min [s]")
                    description: qsTr("Time domain begin (input, optional). If left empty, the log start time will be used.")
                    placeholderText: qsTr("Time min")
                    target: editor.parms
                    property: "timeMin"
                }
                StatementArgument {
                    objectName: "timeMaxArgument"
                    name: qsTr("Time Max [s]")
                    description: qsTr("Time domain end (input, optional). If left empty, the log stop time will be used.")
                    placeholderText: qsTr("Time max")
                    target: editor.parms
                    property: "timeMax"
                }
                RowLayout {
                    objectName: "flowSourceHeading"

                    Label {
                        text: qsTr("Flow data source")
                    }
                }
                EnumField {
                    objectName: "flowSourceBox"
                    target: editor.parms
                    property: "flowSource"
                    textRole: "text"
                    valueRole: "value"
                    Layout.preferredWidth: 140
                    model: [
                        { value: Bubblepoint.FsOriginal, text: qsTr("Original") },
                        { value: Bubblepoint.FsCorrected, text: qsTr("Corrected") },
                    ]
                }
                RowLayout {
                    objectName: "methodHeading"

                    Label {
                        text: qsTr("Detection method")
                    }
                    Label {
                        text: qsTr("The model is analysed to find the bubblepoint")
                        font.italic: true
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                EnumField {
                    objectName: "methodBox"
                    target: editor.parms
                    property: "method"
                    textRole: "text"
                    valueRole: "value"
                    Layout.preferredWidth: 200
                    model: [
                        { value: Bubblepoint.MethodThreshold,
                          text: qsTr("Threshold Only (Analytic Solver)") },
                        { value: Bubblepoint.MethodCorner, text: qsTr("Corner (Analytic Solver)") },
                        { value: Bubblepoint.MethodCornerAdaptive,
                          text: qsTr("Corner (Numeric Solver)") },
                    ]
                }
                Label {
                    objectName: "methodExplanationLabel"
                    text: {
                        const value = editor.parms ? editor.parms.method : undefined
                        return typeof value === "number" && Number.isInteger(value) && value >= 0
                                && value < editor.methodExplanations.length
                               ? editor.methodExplanations[value] : ""
                    }
                }
                StatementArgument {
                    objectName: "thresholdArgument"
                    name: qsTr("Threshold [%]")
                    description: qsTr("Threshold in % of the baseline.")
                    placeholderText: "10"
                    target: editor.parms
                    property: "threshold_value"
                }
                StatementArgument {
                    objectName: "resultArgument"
                    name: qsTr("Bubblepoint (output)")
                    description: qsTr("The calculated bubblepoint is stored here.")
                    placeholderText: qsTr("Bubblepoint variable/parameter")
                    target: editor.parms
                    property: "result"
                }
                StatementArgument {
                    objectName: "modelOutputArgument"
                    name: qsTr("Model (output)")
                    description: qsTr("The modeled and annotated data, if any, is stored here.")
                    placeholderText: qsTr("Model data parameter")
                    target: editor.parms
                    property: "model_output"
                }
                StyleEditor {
                    objectName: "styleEditor"
                    parms: editor.parms
                }
            }
        }
    }
}
