pragma Singleton
import QtQuick
import zel.utils

// The editor component of each statement command, and the vertical metrics every statement view
// shares (all at scale 1). A command without an editor of its own is shown by "Basic".
Item {
    property var map: ({
        "ANNOTATE_CLEAR": "CmdAnnotateClear",
        "ANNOTATE_HORIZONTAL": "CmdAnnotateHorizontal",
        "ANNOTATE_LINE": "CmdAnnotateLine",
        "ANNOTATE_POINT": "CmdAnnotatePoint",
        "ANNOTATE_VERTICAL": "CmdAnnotateVertical",
        "AUDIT_EVENT": "CmdAuditEvent",
        "BIND": "CmdBind",
        "BUBBLEPOINT": "CmdBubblepoint",
        "CALL": "CmdStart",
        "COMMENT": "CmdComment",
        "CONTROL": "CmdControl",
        "DEVICE_ACTION": "CmdDeviceAction",
        "DOSE": "CmdDose",
        "EVAL": "CmdEval",
        "HTTP": "CmdHttp",
        "IF": "CmdIf",
        "INPUT": "CmdPopupInput",
        "LOG PARAMETER": "CmdLogParameter",
        "LOG START": "CmdLogStart",
        "POPUP": "CmdPopup",
        "POPUP_DASHBOARD": "CmdDashboardPopup",
        "POPUP_SEPARATOR": "CmdPopupSeparator",
        "POPUP_TEXT": "CmdPopupText",
        "PRINT": "CmdPrint",
        "RAMP": "CmdRamp",
        "REPORT_CLEAR": "CmdReportClear",
        "REPORT_DATA": "CmdReportData",
        "REPORT_GRAPH": "CmdReportGraph",
        "REPORT_IMAGE": "CmdReportImage",
        "REPORT_SAVE": "CmdReportSave",
        "REPORT_TABLE": "CmdReportTable",
        "REPORT_TEMPLATE": "CmdReportTemplate",
        "REPORT_TITLE": "CmdReportTitle",
        "RESET": "CmdReset",
        "RETURN": "CmdReturn",
        "SEARCH": "CmdSearch",
        "SET": "CmdSet",
        "SHOW_DASHBOARD": "CmdDashboard",
        "STOP": "CmdStop",
        "TABLE_CLEAR": "CmdTableClear",
        "TABLE_DELETE": "CmdTableDelete",
        "TABLE_INSERT": "CmdTableInsert",
        "TABLE_LOAD": "CmdTableLoad",
        "TABLE_SAVE": "CmdTableSave",
        "TABLE_SELECT": "CmdTableSelect",
        "TABLE_UPDATE": "CmdTableUpdate",
        "TIMER START": "CmdTimerStart",
        "TIMER STOP": "CmdTimerStop",
        "TRIGGER DISABLE": "CmdTrigger",
        "TRIGGER ENABLE": "CmdTrigger",
        "VAR": "CmdVar",
        "WAIT": "CmdWait",
        "WAIT_UNTIL": "CmdWaitUntil",
        "WHILE": "CmdWhile",
    })
    readonly property int lineHeight: 22
    readonly property int lineHeightHalf: lineHeight / 2
    readonly property int lineSpacing: 1
    // The statement colours. Their singleton lives in app.automation, which comes after this
    // module (the program editor shows these rows), so it is looked up instead of imported.
    readonly property QtObject palette: ZelQml.singleton("app.automation", "PePalette")

    // The editor of `command`: its own entry only, so that a command text such as "toString"
    // never reaches what every object inherits.
    function getComponent(command) {
        const name = Object.prototype.hasOwnProperty.call(map, command) ? map[command] : ""
        return typeof name === "string" && name !== "" ? name : "Basic"
    }
}
