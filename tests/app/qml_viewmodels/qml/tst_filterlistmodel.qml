import QtQuick
import QtTest
import app.core

TestCase {
    name: "FilterListModel"

    Component {
        id: namedComponent
        QtObject {}
    }

    property var objects: []

    // Four objects in an object list, seen through the name proxy.
    NamedObjectListProxyModel {
        id: named
    }

    FilterListModel {
        id: model
        property int calls: 0
        property bool failing: false
        filterFunction: function (o) {
            ++calls
            if (failing)
                throw new Error("broken")
            return o.objectName.indexOf("x") < 0
        }
        lessThanFunction: function (a, b) {
            return a.objectName > b.objectName
        }
    }

    function names() {
        const result = []
        for (let row = 0; row < model.rowCount(); ++row)
            result.push(model.get(row).objectName)
        return result
    }

    function initTestCase() {
        for (const name of ["b", "x1", "a", "c"])
            objects.push(namedComponent.createObject(this, { objectName: name }))
        const list = Qt.createQmlObject("import QtQml; import zel.serialize; ObjectListModel {}", this)
        for (const o of objects)
            list.append(o)
        named.sourceModel = list
        model.sourceModel = named
    }

    function init() {
        model.failing = false
        model.invalidateFilter()
    }

    function test_functions() {
        // Declared functions filter and sort through the engine; the pattern is not consulted.
        compare(names(), ["c", "b", "a"])
        model.setFilterFixedString("a")
        compare(names(), ["c", "b", "a"])
        model.calls = 0
        model.invalidateFilter()
        compare(model.calls, 4)
        compare(model.indexOfName("a"), 2)
        compare(model.nameOf(model.get(0)), "c")
    }

    function test_nonCallable() {
        ignoreWarning(new RegExp("filterFunction must be callable"))
        model.filterFunction = "o.objectName"
        ignoreWarning(new RegExp("lessThanFunction must be callable"))
        model.lessThanFunction = undefined
        verify(typeof model.filterFunction === "function")
        model.invalidateFilter()
        compare(names(), ["c", "b", "a"])
    }

    function test_throwingFunction() {
        model.failing = true
        ignoreWarning(new RegExp("filterFunction failed: .*broken"))
        model.invalidateFilter()
        // Every row rejected, one warning for the pass.
        compare(model.rowCount(), 0)
    }
}
