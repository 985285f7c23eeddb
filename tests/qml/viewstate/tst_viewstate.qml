import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "ViewState"

    // A page that declares its own storage, as the hardware tab does, with a row below it and
    // a cell below the row.
    Component {
        id: pageComponent

        Item {
            property alias storage: pageStorage
            property alias row: row
            property alias cell: cell

            ViewState.state: ViewStateStorage { id: pageStorage }

            Item {
                id: row

                Item { id: cell }
            }
        }
    }

    Component {
        id: itemComponent

        Item {}
    }

    Component {
        id: storageComponent

        ViewStateStorage {}
    }

    Component {
        id: modelComponent

        QtObject {}
    }

    function test_missingKeyFallsBack() {
        const model = createTemporaryObject(modelComponent, testCase)
        verify(testCase.ViewState.get(model, "_opened") === undefined)
        compare(testCase.ViewState.get(model, "_opened") ?? false, false)
        compare(testCase.ViewState.get(model, "_implicitHeight") ?? 0, 0)
    }

    function test_secondSetWins() {
        const model = createTemporaryObject(modelComponent, testCase)
        testCase.ViewState.set(model, "_expanded", true)
        testCase.ViewState.set(model, "_expanded", false)
        compare(testCase.ViewState.get(model, "_expanded"), false)
        // Keys are per object: another object's key of the same name stays apart.
        const other = createTemporaryObject(modelComponent, testCase)
        verify(testCase.ViewState.get(other, "_expanded") === undefined)
    }

    function test_engineWideStorageIsShared() {
        const a = createTemporaryObject(itemComponent, testCase)
        const b = createTemporaryObject(itemComponent, null)
        const model = createTemporaryObject(modelComponent, testCase)
        verify(a.ViewState.state !== null)
        // An item outside the test's tree still sees the same engine-wide storage.
        compare(b.ViewState.state, a.ViewState.state)
        a.ViewState.set(model, "_implicitHeight", 42)
        compare(b.ViewState.get(model, "_implicitHeight"), 42)
    }

    function test_pageStorageIsSeparate() {
        const page = createTemporaryObject(pageComponent, testCase)
        const model = createTemporaryObject(modelComponent, testCase)
        compare(page.cell.ViewState.state, page.storage)
        verify(testCase.ViewState.state !== page.storage)

        page.cell.ViewState.set(model, "_displayAdvanced", true)
        testCase.ViewState.set(model, "_displayAdvanced", false)
        compare(page.row.ViewState.get(model, "_displayAdvanced"), true)
        compare(page.storage.get(model, "_displayAdvanced"), true)
        compare(testCase.ViewState.get(model, "_displayAdvanced"), false)
    }

    function test_createdBelowPageTakesItsStorage() {
        const page = createTemporaryObject(pageComponent, testCase)
        compare(page.row.ViewState.state, page.storage)
        const late = createTemporaryObject(itemComponent, page.cell)
        compare(late.ViewState.state, page.storage)
    }

    function test_explicitAndReset() {
        const page = createTemporaryObject(pageComponent, testCase)
        const leaf = createTemporaryObject(itemComponent, page.cell)
        const other = createTemporaryObject(storageComponent, testCase)
        const global = testCase.ViewState.state
        compare(leaf.ViewState.state, page.storage)

        const rowSpy = createTemporaryObject(spyComponent, testCase,
                                             { target: page.row.ViewState })
        const leafSpy = createTemporaryObject(spyComponent, testCase,
                                              { target: leaf.ViewState })

        // Writing the row's storage carries it to the cell and the leaf below.
        page.row.ViewState.state = other
        compare(page.row.ViewState.state, other)
        compare(page.cell.ViewState.state, other)
        compare(leaf.ViewState.state, other)
        compare(rowSpy.count, 1)
        compare(leafSpy.count, 1)
        compare(page.ViewState.state, page.storage)

        // An explicit cell keeps its storage when the row changes again.
        page.cell.ViewState.state = global
        page.row.ViewState.state = page.storage
        compare(page.cell.ViewState.state, global)
        compare(leaf.ViewState.state, global)

        // Reset: the cell follows the row again, and the leaf with it.
        page.cell.ViewState.state = undefined
        compare(page.cell.ViewState.state, page.storage)
        compare(leaf.ViewState.state, page.storage)

        // Writing the storage already in force still makes the item explicit.
        page.cell.ViewState.state = page.storage
        page.row.ViewState.state = other
        compare(page.cell.ViewState.state, page.storage)

        // Resetting the row, which has a page above it, takes the page's storage.
        page.row.ViewState.state = undefined
        compare(page.row.ViewState.state, page.storage)

        // Resetting the page follows the test case above it, which uses the engine-wide one.
        page.ViewState.state = undefined
        compare(page.ViewState.state, global)
        compare(page.row.ViewState.state, global)
        compare(page.cell.ViewState.state, page.storage)
    }

    Component {
        id: spyComponent

        SignalSpy { signalName: "stateChanged" }
    }

    function test_nullStorageWarns() {
        const item = createTemporaryObject(itemComponent, testCase)
        const below = createTemporaryObject(itemComponent, item)
        const model = createTemporaryObject(modelComponent, testCase)
        verify(below.ViewState.state !== null)
        item.ViewState.state = null
        compare(below.ViewState.state, null)

        ignoreWarning("ViewState::set Storage is null")
        below.ViewState.set(model, "_opened", true)
        ignoreWarning("ViewState::get Storage is null")
        verify(below.ViewState.get(model, "_opened") === undefined)
        // Nothing reached the engine-wide storage either.
        verify(testCase.ViewState.get(model, "_opened") === undefined)
    }
}
