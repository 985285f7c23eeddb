import QtQuick

// A second top-level window for a view of its own, shown as soon as it is made. It lives only
// while open: closing destroys it with everything it holds, so a closed pop-out never lingers
// behind the main window, and a new one starts again at its default size.
Window {
    id: window

    width: 640
    height: 400
    visible: true

    onClosing: window.destroy()

    Shortcut {
        sequences: [StandardKey.FullScreen]
        onActivated: window.visibility = window.visibility === Window.FullScreen
                     ? Window.Windowed : Window.FullScreen
    }
}
