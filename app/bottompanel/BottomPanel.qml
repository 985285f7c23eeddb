import QtQuick
import QtQuick.Controls

// The panel under the main window's tab pages: so far an empty frame in the palette's window
// colour.
Pane {
    padding: 0
}
