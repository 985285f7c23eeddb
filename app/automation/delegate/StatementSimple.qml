import QtQuick

// A one-line editor: one frame whose row holds whatever is declared inside.
StatementBase {
    id: simple

    default property alias rowChildren: inner.rowChildren
    readonly property alias frame: inner

    data: [
        StatementRectangleSimple {
            id: inner
            objectName: "inner"
            statementBase: simple
        }
    ]
}
