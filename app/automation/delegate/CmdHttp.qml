import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.drivers
import zel.serialize

// One GET or POST request through a named HTTP client device, and the script that reads the
// reply. Closed, the row is its header alone; the request's fields exist only while a client
// of the stored name is known, so a name that matches none hides them and keeps their values.
StatementBase {
    id: cmdHttp

    property var parms: cmdHttp.statement ? cmdHttp.statement.parameters : null
    // Read through the registry's maps for their change notifications: registrations, renames
    // and removals re-evaluate it. A name such a map cannot hold ("keys", "destroyed") is found
    // by the registry's own lookup.
    readonly property HttpClient client: {
        const name = cmdHttp.parms ? cmdHttp.parms.client : undefined
        if (typeof name !== "string" || name === "")
            return null
        const category = NameRegistry.map["zel::HttpClient"]
        if (!category)
            return null
        const held = category.map[name]
        if (held instanceof HttpClient)
            return held
        const found = NameRegistry.lookup("zel::HttpClient", name)
        return found instanceof HttpClient ? found : null
    }
    readonly property var headerTypes: ["Content-Disposition", "Content-Type", "Content-Length",
        "Location", "Last-Modified", "If-Modified-Since", "ETag", "If-Match", "If-None-Match",
        "Cookie", "Set-Cookie", "User-Agent", "Server", "Custom"]

    StatementRectangle {
        id: inner

        objectName: "inner"
        statementBase: cmdHttp

        ColumnLayout {
            spacing: 0

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.lan
                }
                Label {
                    text: "HTTP"
                }
                Loader {
                    objectName: "methodLabel"
                    active: cmdHttp.client !== null
                    visible: active

                    sourceComponent: Label {
                        textFormat: Text.PlainText
                        text: {
                            const method = cmdHttp.parms ? cmdHttp.parms.httpmethod : undefined
                            return method === undefined || method === null ? "" : "" + method
                        }
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    id: expandButton

                    objectName: "expandButton"
                    target: cmdHttp.parms
                    property: "expanded"
                }
            }

            Loader {
                objectName: "details"
                active: expandButton.checked
                visible: active
                Layout.leftMargin: 20
                Layout.bottomMargin: 5

                sourceComponent: ColumnLayout {
                    RowLayout {
                        Label {
                            text: "Client:"
                        }
                        ObjectNameSelector {
                            objectName: "clientField"
                            target: cmdHttp.parms
                            property: "client"
                            type: "zel::HttpClient"
                            placeholderText: "Http Client"
                        }
                    }

                    Loader {
                        objectName: "request"
                        active: cmdHttp.client !== null
                        visible: active
                        Layout.bottomMargin: 5
                        Layout.fillWidth: true

                        sourceComponent: ColumnLayout {
                            id: section

                            readonly property bool custom: cmdHttp.parms
                                                           && cmdHttp.parms.headerType === "Custom"

                            Label {
                                text: "Url"
                                font.bold: true
                            }
                            RowLayout {
                                Label {
                                    objectName: "hostLabel"
                                    textFormat: Text.PlainText
                                    text: cmdHttp.client ? cmdHttp.client.host : ""
                                }
                                StatementExpressionEditor {
                                    objectName: "urlField"
                                    target: cmdHttp.parms
                                    property: "url"
                                    placeholderText: "Extension"
                                }
                            }
                            Label {
                                text: "Method"
                                font.bold: true
                            }
                            EnumField {
                                objectName: "methodBox"
                                target: cmdHttp.parms
                                property: "httpmethod"
                                model: ["GET", "POST"]
                                Layout.preferredWidth: 180
                            }
                            Label {
                                text: "Header"
                                font.bold: true
                            }
                            RowLayout {
                                EnumField {
                                    objectName: "headerTypeBox"
                                    target: cmdHttp.parms
                                    property: "headerType"
                                    model: cmdHttp.headerTypes
                                    Layout.preferredWidth: 180
                                }
                                StatementExpressionEditor {
                                    objectName: "headerValueField"
                                    target: cmdHttp.parms
                                    property: "headerContent"
                                    placeholderText: "Enter the header value"
                                    visible: !section.custom
                                }
                            }
                            StatementMultilineExpressionEditor {
                                objectName: "customHeaderField"
                                target: cmdHttp.parms
                                property: "customHeader"
                                placeholderText: "Enter the custom header info"
                                visible: section.custom
                            }
                            Label {
                                text: "Body"
                                font.bold: true
                            }
                            StatementMultilineExpressionEditor {
                                objectName: "bodyField"
                                target: cmdHttp.parms
                                property: "body"
                                placeholderText: "Body"
                            }
                            Rectangle {
                                objectName: "separator"
                                color: cmdHttp.palette.mid
                                Layout.preferredHeight: 1
                                Layout.fillWidth: true
                                Layout.rightMargin: 20
                                Layout.topMargin: 10
                            }
                            Label {
                                text: "Response"
                                font.bold: true
                            }
                            StatementMultilineExpressionEditor {
                                objectName: "responseField"
                                target: cmdHttp.parms
                                property: "response"
                                placeholderText: "Use variables \"response\", \"responseStatus\" and \"responseError\""
                            }
                        }
                    }
                }
            }
        }
    }
}
