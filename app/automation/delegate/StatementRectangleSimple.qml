import QtQuick
import QtQuick.Layouts

// A frame whose contents stand in one row: whatever is declared inside becomes an item of it.
StatementRectangle {
    id: frame

    default property alias rowChildren: content.data

    contents: [
        RowLayout {
            id: content
            objectName: "content"
        }
    ]
}
