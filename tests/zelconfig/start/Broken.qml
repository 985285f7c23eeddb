import QtQuick

// Refers to a type that does not exist: the document yields no root object.
NoSuchWindowType {
}
