import QtQuick
import QtTest
import app.components

// The singleton as views use it: through app.components alone.
TestCase {
    name: "MaterialSymbols"

    function test_glyphProperties_data() {
        return [
            { tag: "check", value: MaterialSymbols.check, codepoint: 0xe5ca },
            { tag: "sync", value: MaterialSymbols.sync, codepoint: 0xe627 },
            { tag: "x_delete", value: MaterialSymbols.x_delete, codepoint: 0xe92e },
            { tag: "x_10k", value: MaterialSymbols.x_10k, codepoint: 0xe951 },
            { tag: "function", value: MaterialSymbols.function, codepoint: 0xf866 },
            { tag: "package", value: MaterialSymbols.package, codepoint: 0xe48f },
            { tag: "event", value: MaterialSymbols.event, codepoint: 0xe878 },
        ]
    }

    function test_glyphProperties(data) {
        compare(data.value, String.fromCharCode(data.codepoint))
    }

    function test_namesWithoutProperty() {
        compare(MaterialSymbols["delete"], undefined)
        compare(MaterialSymbols["10k"], undefined)
    }

    function test_constant() {
        let refused = false
        try {
            MaterialSymbols.check = "x"
        } catch (e) {
            refused = true
        }
        verify(refused)
        compare(MaterialSymbols.check, "\ue5ca")
    }

    function test_lookupCodepoint_data() {
        return [
            { tag: "check", name: "check", expected: "\ue5ca" },
            { tag: "delete", name: "delete", expected: "\ue92e" },
            { tag: "Check", name: "Check", expected: "" },
            { tag: "x_delete", name: "x_delete", expected: "" },
            { tag: "empty", name: "", expected: "" },
        ]
    }

    function test_lookupCodepoint(data) {
        compare(MaterialSymbols.lookupCodepoint(data.name), data.expected)
    }

    function test_fontFamily() {
        compare(MaterialSymbols.fontFamily, "Material Symbols Outlined")
        verify(Qt.fontFamilies().indexOf("Material Symbols Outlined") >= 0)
        verify(Qt.fontFamilies().indexOf("Material Symbols Outlined Filled") >= 0)
    }
}
