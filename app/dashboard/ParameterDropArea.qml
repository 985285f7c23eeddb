import QtQuick
import zel.core
import app.core

// The part of a tile view that takes parameters dragged onto it: a drop that carries parameter
// names is accepted and handed on as its text; any other drop is left to whoever wants it.
DropArea {
    id: area

    signal parametersDropped(string text)

    onDropped: drop => {
        if (!drop.formats.includes(MimeType.parameters))
            return
        drop.acceptProposedAction()
        area.parametersDropped(drop.getDataAsString(MimeType.parameters))
    }
}
