import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import zel.utils
import zel.core
import zel.sampleplot
import app.core
import app.dialogs
import app.dashboard

// A graph tile: a live trend of the tile's parameters, against time or against the tile's X
// parameter. Every setting lives in the tile; the view keeps only the periods its period box
// offers. While the plot is visible the view repaints it every frame, moves the tile's window
// with the clock while the graph is live and fits the axes while fitting is on.
Item {
    id: view

    required property TileGraph tile
    property DashboardTile container

    // The dialog the view opened last, while it lives.
    property var openedDialog: null
    readonly property alias plot: plot
    readonly property alias periodModel: periodModel
    readonly property alias periodCombo: periodCombo
    readonly property alias yDataButton: yDataButton
    // The title bar's "More..." menu, made with the view.
    readonly property Menu moreMenu: moreMenuComponent.createObject(view, { holdsTools: true })
    // The context menu while it is open.
    property Menu contextMenu: null

    // On a bar too narrow for the title bar's tools the title goes first; then the tools give
    // way one by one, Sync, Fit Data and Y Data... before the live period and Live, and the
    // ones gone wait in the "More..." menu, which itself stays on the bar.
    readonly property int toolSpacing: 5
    function toolWidth(tool): real {
        return Math.ceil(tool === periodCombo ? periodCombo.Layout.preferredWidth
                                              : tool.implicitWidth)
    }
    readonly property var keptTools: {
        if (!view.tile.showTitlebarSettings)
            return []
        const order = [moreButton, liveCheckBox, periodCombo, yDataButton, fitDataCheckBox,
                       syncCheckBox]
        const kept = []
        let width = -view.toolSpacing
        for (const tool of order) {
            width += view.toolWidth(tool) + view.toolSpacing
            if (width > titleBar.availableWidth && kept.length > 0)
                break
            kept.push(tool)
        }
        return kept
    }
    readonly property bool toolsFit: view.keptTools.length === 6 || !view.tile.showTitlebarSettings
    function keeps(tool): bool {
        return view.keptTools.indexOf(tool) >= 0
    }

    Binding {
        target: titleBar.titleLabel
        property: "visible"
        when: !view.toolsFit
        value: false
    }

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    function markProject() {
        ProjectManager.setShouldSave()
    }

    function setAutoScroll(on) {
        view.tile.autoScroll = on
        view.markProject()
    }

    function setFitData(on) {
        view.tile.fitData = on
        view.markProject()
    }

    // Parameters dropped as a JSON array of names: each known one not plotted yet joins the
    // list, and every one that joins marks the project.
    function dropParameters(text) {
        return TileViewSupport.dropParameters(view.tile, text)
    }

    function addSeries(object) {
        if (!(object instanceof Parameter))
            return
        const history = object.createComponent(Parameter.CID_History)
        const gui = object.createComponent(Parameter.CID_Gui)
        if (gui)
            gui.allocateColor()
        if (history)
            plot.series.push(history)
    }

    function removeSeries(object) {
        // A parameter being destroyed is no Parameter any more: its history goes with it, and
        // the plot drops a destroyed series by itself.
        if (!(object instanceof Parameter))
            return
        const history = object.getOrCreateComponent(Parameter.CID_History)
        if (history)
            plot.removeSampleData(history)
    }

    // The period box shows the tile's period: the listed entry, else the number alone.
    function updateAutoScrollPeriod() {
        const period = view.tile.autoScrollPeriod
        const index = view.periodIndex(period)
        if (index >= 0) {
            periodCombo.currentIndex = index
            periodCombo.editText = periodModel.get(index).text
        } else {
            periodCombo.editText = String(period)
        }
    }

    function periodIndex(period) {
        for (let i = 0; i < periodModel.count; ++i) {
            if (periodModel.get(i).value === period)
                return i
        }
        return -1
    }

    // Typed text, rounded half up. A text that is no finite number, or whose rounded value an
    // int cannot hold, writes nothing: the engine would store such a value as the int minimum.
    function acceptPeriodText(text) {
        const rounded = Math.round(Number(text))
        if (!Number.isFinite(rounded) || rounded < -2147483648 || rounded > 2147483647) {
            view.updateAutoScrollPeriod()
            return false
        }
        view.tile.autoScrollPeriod = rounded
        let index = view.periodIndex(rounded)
        if (index < 0) {
            periodModel.append({ "value": rounded, "text": String(rounded) })
            index = periodModel.count - 1
        }
        periodCombo.currentIndex = index
        periodCombo.editText = periodModel.get(index).text
        return true
    }

    // One frame of the live loop; the elapsed time it acted on (0: another view of the tile
    // already moved the window in this pass).
    function advance() {
        const dt = view.tile.updateDeltaTime()
        if (dt > 0) {
            if (view.tile.autoScroll) {
                view.tile.timeMax = Time.now()
                if (view.tile.autoScrollPeriod > 0)
                    view.tile.timeMin = view.tile.timeMax - view.tile.autoScrollPeriod
            }
            if (view.tile.fitData)
                view.tile.setAxisBounds(plot.zoomFitSmooth(dt))
        }
        plot.update()
        return dt
    }

    function zoomFit() {
        view.tile.fitData = false
        if (!view.tile.xAxisData)
            view.tile.autoScroll = false
        view.tile.setAxisBounds(plot.zoomFit())
        view.markProject()
    }

    function openYDataEditor() {
        view.openedDialog = ZelDialogs.objectListEditor(view, view.tile.parameters,
                                                        VisibleParametersModel, "Select Y Data")
        return view.openedDialog
    }

    function openXDataSelector() {
        view.openedDialog = ZelDialogs.selectParameter(view, view.tile.xAxisData, dialog => {
            const parameter = dialog.selectedObject ?? null
            if (parameter === view.tile.xAxisData)
                return
            view.tile.xAxisData = parameter
            view.markProject()
        })
        return view.openedDialog
    }

    function saveImage() {
        view.openedDialog = ZelDialogs.showOpenFileDialog(view, {
            fileMode: FileDialog.SaveFile, title: qsTr("Save graph"),
            nameFilters: ["PNG Image (*.png)"], defaultSuffix: "png"
        }, dialog => {
            console.info("Save file " + dialog.selectedFile)
            plot.saveImageToFile(File.urlToPath(dialog.selectedFile))
        })
        return view.openedDialog
    }

    function exportData() {
        view.openedDialog = ZelDialogs.showOpenFileDialog(view, {
            fileMode: FileDialog.SaveFile, title: qsTr("Export Data"),
            nameFilters: ["Json Data (*.json)"], defaultSuffix: "json"
        }, dialog => {
            console.info("Save file " + dialog.selectedFile)
            view.tile.exportJson(File.urlToPath(dialog.selectedFile))
        })
        return view.openedDialog
    }

    function importData() {
        if (!AccountManager.activeRole.manualControl)
            return null
        view.openedDialog = ZelDialogs.showOpenFileDialog(view, {
            fileMode: FileDialog.OpenFile, title: qsTr("Import Data"),
            nameFilters: ["Json Data (*.json)"]
        }, dialog => view.tile.importJson(File.urlToPath(dialog.selectedFile)))
        return view.openedDialog
    }

    function clearHistory() {
        if (!AccountManager.activeRole.manualControl)
            return null
        view.openedDialog = ZelDialogs.showOkCancelDialog(
                    view, qsTr("Clear historic data"),
                    qsTr("Clearing the history of this graph will also remove the history\n"
                         + "of these parameters from other graphs."),
                    () => view.tile.clearHistory())
        return view.openedDialog
    }

    function openSettings() {
        return TileViewSupport.openPropertyEditor(view, qsTr("Graph"))
    }

    Connections {
        target: view.container
        function onOpenSettings() {
            view.settingsRequested()
            view.openSettings()
        }
    }

    Connections {
        target: view.tile
        function onAutoScrollPeriodChanged() { view.updateAutoScrollPeriod() }
    }

    Connections {
        target: view.tile ? view.tile.parameters : null
        function onObjectAdded(object) { view.addSeries(object) }
        function onObjectRemoved(object) { view.removeSeries(object) }
    }

    ListModel {
        id: periodModel
        ListElement { value: 0; text: "Grow" }
        ListElement { value: 60; text: "60" }
        ListElement { value: 300; text: "300" }
        ListElement { value: 3600; text: "3600" }
    }

    Component {
        id: moreMenuComponent

        Menu {
            id: menu

            readonly property alias xDataItem: xDataItem
            readonly property alias logarithmicItem: logarithmicItem

            // The title bar's menu holds the tools that gave way on its bar; the context
            // menu's submenu needs none, as the context menu has them all.
            property bool holdsTools: false

            title: "More..."
            enabled: view.tile.showTitlebarSettings

            // Puts the tools that gave way on the bar at the menu's top, before it opens, so
            // that it opens laid out as it stays.
            function placeTools() {
                for (let i = menu.count - 1; i >= 0; --i) {
                    if (menu.itemAt(i).givenWayTool !== undefined)
                        menu.removeItem(menu.itemAt(i))
                }
                if (!menu.holdsTools || !view.tile.showTitlebarSettings)
                    return
                const tools = [["live", liveCheckBox], ["yData", yDataButton],
                               ["fitData", fitDataCheckBox], ["sync", syncCheckBox]]
                let at = 0
                for (const [name, tool] of tools) {
                    if (!view.keeps(tool))
                        menu.insertItem(at++, toolItemComponent.createObject(null, { givenWayTool: name }))
                }
            }

            MenuItem {
                id: xDataItem
                objectName: "xDataButton"
                text: qsTr("X Data...%1").arg(view.tile.xAxisData
                                              ? " (" + view.tile.xAxisData.name + ")" : "")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Set/unset a parameter to use as the X axis.\nX and Y samples "
                                   + "are correlated using their absolute timestamps.")
                onTriggered: view.openXDataSelector()
            }
            MenuItem {
                id: logarithmicItem
                objectName: "logarithmicItem"
                text: "Logarithmic"
                checkable: true
                checked: view.tile.logarithmic
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Set the Y axis to a logarithmic scale")
                onToggled: view.tile.logarithmic = checked
            }
        }
    }

    // A title bar tool in the "More..." menu.
    Component {
        id: toolItemComponent

        MenuItem {
            id: toolItem

            required property string givenWayTool

            objectName: toolItem.givenWayTool + "MoreItem"
            text: ({ live: liveCheckBox.text, yData: yDataButton.text,
                     fitData: fitDataCheckBox.text, sync: syncCheckBox.text })[toolItem.givenWayTool]
            checkable: toolItem.givenWayTool !== "yData"
            checked: ({ live: view.tile.autoScroll, yData: false, fitData: view.tile.fitData,
                        sync: view.tile.syncPeriod })[toolItem.givenWayTool]
            onTriggered: {
                switch (toolItem.givenWayTool) {
                case "live":
                    view.setAutoScroll(toolItem.checked)
                    break
                case "yData":
                    view.openYDataEditor()
                    break
                case "fitData":
                    view.setFitData(toolItem.checked)
                    break
                case "sync":
                    view.tile.syncPeriod = toolItem.checked
                    view.markProject()
                    break
                }
            }
        }
    }

    Component {
        id: contextMenuComponent

        Menu {
            id: menu

            MenuItem {
                objectName: "zoomFitItem"
                text: qsTr("Zoom Fit")
                onTriggered: view.zoomFit()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "liveItem"
                text: liveCheckBox.text
                enabled: view.tile.showTitlebarSettings
                checkable: true
                checked: view.tile.autoScroll
                onToggled: view.setAutoScroll(checked)
            }
            MenuItem {
                objectName: "syncItem"
                text: syncCheckBox.text
                enabled: view.tile.showTitlebarSettings
                checkable: true
                checked: view.tile.syncPeriod
                onToggled: {
                    view.tile.syncPeriod = checked
                    view.markProject()
                }
            }
            MenuItem {
                objectName: "fitDataItem"
                text: fitDataCheckBox.text
                enabled: view.tile.showTitlebarSettings
                checkable: true
                checked: view.tile.fitData
                onToggled: view.setFitData(checked)
            }
            MenuItem {
                objectName: "yDataItem"
                text: yDataButton.text
                enabled: view.tile.showTitlebarSettings
                onTriggered: yDataButton.clicked()
            }
            // The "More..." submenu goes in here, at 6.
            MenuItem {
                objectName: "configureItem"
                text: "Configure..."
                enabled: AccountManager.activeRole.editDashboard
                onTriggered: {
                    if (view.container)
                        view.container.openSettings()
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "saveAsItem"
                text: qsTr("Save As...")
                onTriggered: view.saveImage()
            }
            MenuItem {
                objectName: "exportItem"
                text: qsTr("Export data as JSON...")
                onTriggered: view.exportData()
            }
            MenuItem {
                objectName: "importItem"
                text: qsTr("Import data from JSON...")
                enabled: AccountManager.activeRole.manualControl
                onTriggered: view.importData()
            }
            MenuItem {
                objectName: "clearItem"
                text: qsTr("Clear history")
                enabled: AccountManager.activeRole.manualControl
                onTriggered: view.clearHistory()
            }
        }
    }

    // A new menu per right click, with its own "More..." submenu, gone once it closes.
    function showContextMenu() {
        const menu = contextMenuComponent.createObject(plot)
        const more = moreMenuComponent.createObject(menu)
        menu.insertMenu(6, more)
        menu.closed.connect(menu.destroy)
        view.contextMenu = menu
        menu.popup()
        return menu
    }

    ParameterDropArea {
        id: dropArea

        anchors.fill: parent
        onParametersDropped: text => view.dropParameters(text)

        Rectangle {
            objectName: "dropHighlight"
            anchors.fill: parent
            color: dropArea.containsDrag ? "#30303030" : "transparent"
        }
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        spacing: 0

        TileTitleBar {
            id: titleBar

            tile: view.tile
            titleElides: true
            clip: true

            CheckBox {
                id: liveCheckBox
                objectName: "liveCheckBox"
                visible: view.tile.showTitlebarSettings && view.keeps(liveCheckBox)
                enabled: view.tile.showTitlebarSettings
                text: qsTr("Live")
                checked: view.tile.autoScroll
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Continuously show the last <i>period</i> seconds of data.")
                onToggled: view.setAutoScroll(checked)
            }
            ComboBox {
                id: periodCombo
                objectName: "periodCombo"
                visible: view.tile.showTitlebarSettings && view.keeps(periodCombo)
                enabled: view.tile.showTitlebarSettings
                editable: true
                model: periodModel
                textRole: "text"
                valueRole: "value"
                selectTextByMouse: true
                Layout.preferredWidth: 60
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Live period in seconds.")
                onActivated: index => {
                    if (index >= 0)
                        view.tile.autoScrollPeriod = periodModel.get(index).value
                }
                onAccepted: view.acceptPeriodText(editText)
                Component.onCompleted: view.updateAutoScrollPeriod()
            }
            CheckBox {
                id: syncCheckBox
                objectName: "syncCheckBox"
                visible: view.tile.showTitlebarSettings && view.keeps(syncCheckBox)
                enabled: view.tile.showTitlebarSettings
                text: qsTr("Sync")
                checked: view.tile.syncPeriod
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Synchronize the currently displayed time period with other "
                                   + "graphs which have this option enabled.")
                onToggled: view.tile.syncPeriod = checked
            }
            CheckBox {
                id: fitDataCheckBox
                objectName: "fitDataCheckBox"
                visible: view.tile.showTitlebarSettings && view.keeps(fitDataCheckBox)
                enabled: view.tile.showTitlebarSettings
                text: qsTr("Fit Data")
                checked: view.tile.fitData
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Automatically adjust the axis such that the sampled data is "
                                   + "always visible.<br>Disabling this option allows manual "
                                   + "control of the displayed range using the right mouse "
                                   + "button.")
                onToggled: view.setFitData(checked)
            }
            ToolButton {
                id: yDataButton
                objectName: "yDataButton"
                visible: view.tile.showTitlebarSettings && view.keeps(yDataButton)
                enabled: view.tile.showTitlebarSettings
                text: qsTr("Y Data...")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Select parameters to plot on the Y axis")
                onClicked: view.openYDataEditor()
            }
            ToolButton {
                id: moreButton
                objectName: "moreButton"
                visible: view.tile.showTitlebarSettings && view.keeps(moreButton)
                enabled: view.tile.showTitlebarSettings
                text: qsTr("More...")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("More graph settings")
                onClicked: {
                    view.moreMenu.placeTools()
                    view.moreMenu.popup(moreButton, 0, moreButton.height)
                }
            }
        }

        SamplePlot {
            id: plot

            readonly property real legendBottom: legend.rowCount > 0 ? legend.y + legend.height
                                                                     : 0

            objectName: "plot"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 1
            // The legend stays on its tile, and the curves start below it, so that a value at
            // the top of the range is not hidden under the legend.
            clip: true
            area: Qt.rect(0, plot.legendBottom, plot.width,
                          Math.max(0, plot.height - plot.legendBottom))

            xAxisData: view.tile.xAxisData
                       ? view.tile.xAxisData.getOrCreateComponent(Parameter.CID_History)
                       : null
            axisX.type: view.tile.xAxisData ? SamplePlotAxis.Linear : SamplePlotAxis.Time
            axisX.locked: view.tile.xAxisData ? view.tile.fitData
                                              : view.tile.autoScroll
                                                && view.tile.autoScrollPeriod > 0
            axisX.min: view.tile.axisXmin
            axisX.max: view.tile.axisXmax
            axisX.zoomFitVisibleRangeMin: 0.0
            axisX.zoomFitVisibleRangeMax: 0.0
            axisX.minPad: view.tile.axisXminPad
            axisX.maxPad: view.tile.axisXmaxPad
            axisX.origin: view.tile.axisXorigin
            axisY.locked: view.tile.fitData
            axisY.type: view.tile.logarithmic ? SamplePlotAxis.Logarithmic
                                              : SamplePlotAxis.Linear
            axisY.min: view.tile.axisYmin
            axisY.max: view.tile.axisYmax
            axisY.zoomFitVisibleRangeMin: view.tile.zoomFitYRangeMin
            axisY.zoomFitVisibleRangeMax: view.tile.zoomFitYRangeMax
            axisY.minPad: view.tile.axisYminPad
            axisY.maxPad: view.tile.axisYmaxPad
            axisY.origin: view.tile.axisYorigin
            timeMin: view.tile.timeMin
            timeMax: view.tile.timeMax
            timeMinPad: view.tile.timeMinPad
            timeMaxPad: view.tile.timeMaxPad
            drawPadding: view.tile.drawPadding

            onShowContextMenu: view.showContextMenu()

            Connections {
                target: plot.axisX
                function onMinChanged() { view.tile.axisXmin = plot.axisX.min }
                function onMaxChanged() { view.tile.axisXmax = plot.axisX.max }
            }
            Connections {
                target: plot.axisY
                function onMinChanged() { view.tile.axisYmin = plot.axisY.min }
                function onMaxChanged() { view.tile.axisYmax = plot.axisY.max }
            }

            // The band above the curves in the plot's own ground.
            Rectangle {
                objectName: "legendBand"
                z: -1
                width: plot.width
                height: plot.legendBottom
                color: plot.backgroundColor
            }

            TileGraphViewLegend {
                id: legend

                objectName: "legend"
                x: 10
                y: 10
                width: Math.min(legend.implicitWidth, Math.max(0, plot.width - 2 * legend.x))
                model: view.tile.parameters.model
            }

            HorizontalAxisLabel {
                id: axisLabel

                readonly property Parameter parameter: plot.xAxisData
                                                       ? plot.xAxisData.parameter : null
                readonly property var guiData: axisLabel.parameter
                                               ? axisLabel.parameter.getComponent(
                                                     Parameter.CID_Gui)
                                               : null

                objectName: "axisLabel"
                visible: plot.xAxisData !== null
                textFormat: Text.PlainText
                color: axisLabel.guiData ? axisLabel.guiData.color : "black"
                text: !axisLabel.guiData ? ""
                      : axisLabel.parameter.name + (axisLabel.guiData.unit !== ""
                                                    ? " [" + axisLabel.guiData.displayUnit + "]"
                                                    : "")
            }

            FrameAnimation {
                id: liveLoop

                objectName: "liveLoop"
                running: plot.visible
                onTriggered: view.advance()
            }
        }
    }

    // The series of the parameters already listed.
    Component.onCompleted: {
        const list = view.tile.parameters
        for (let i = 0; i < list.length; ++i)
            view.addSeries(list.get(i))
    }
}
