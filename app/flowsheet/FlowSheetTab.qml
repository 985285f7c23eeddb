import QtQuick

// The flowsheet page of the main window; so far empty.
Item {
}
