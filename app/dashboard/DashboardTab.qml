import QtQuick

// The dashboard page of the main window. It is handed the window's main stack, into which its
// dashboard view moves while the dashboards take the whole window; so far the page is empty.
Item {
    required property Item mainStackLayout
}
