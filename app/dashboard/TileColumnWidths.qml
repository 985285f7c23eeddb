import QtQuick

// The column widths a user set on a table view, which Qt 6.4's TableView cannot hold itself:
// one entry per column, -1 where none was set. Setting a width lays the table out again, so
// that its width provider is asked anew.
QtObject {
    id: widths

    property TableView table: null
    // Indexed by column; holes and -1 mean "no width set".
    property var explicitWidths: []

    function explicitColumnWidth(column) {
        const width = widths.explicitWidths[column]
        return width === undefined || width === null ? -1 : width
    }

    function setColumnWidth(column, width) {
        const copy = widths.explicitWidths.slice()
        while (copy.length <= column)
            copy.push(-1)
        copy[column] = width
        widths.explicitWidths = copy
        if (widths.table)
            widths.table.forceLayout()
    }

    function clear() {
        widths.explicitWidths = []
        if (widths.table)
            widths.table.forceLayout()
    }
}
