import QtQuick
import app.flowsheet

// A text box draws nothing of its own: its text is its label box.
Item {
    required property Symbol symbol
}
