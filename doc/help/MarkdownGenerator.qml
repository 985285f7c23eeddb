pragma Singleton
import QtQml
import zel.utils
import doc.help

// Writes the help page of a class as Markdown: the class's own page when the catalogue names
// one, then one bold list item per shown property, descending into the objects the class owns
// (their items nested two blanks deeper, under the owned class's description). Properties
// marked as links and object lists stay single items. Keeps no state between calls.
QtObject {
    // The text starts with an item naming the class; its properties are nested below it.
    readonly property int flHeader: 1
    // The text starts with the class's own help page, when it has one.
    readonly property int flMain: 2

    // An indent beyond this stops the descent: six levels below the top at most, so a class
    // that owns its own type ends there.
    readonly property int _maxIndent: 10

    function generateMarkdown(type) {
        return generateMarkdownRecursive(type, "", "", flMain)
    }

    function generateMarkdownRecursive(type, indent, overlayType, flags) {
        if (indent.length > _maxIndent)
            return ""
        const properties = ZelQml.propertyListExType(type, ZelQml.PL_NoObjectName)
        if (properties.length === 0)
            return ""
        const classHints = ClassDescriptions.objectHintsForName(type)
        if (Object.keys(classHints).length === 0)
            return ""

        let text = ""
        if ((flags & flMain) && classHints._help) {
            text += indent + " ### " + classHints.desc + "\n"
            // A page that cannot be read leaves its place empty; the file service says why.
            text += File.indent(File.load(":/doc/help/" + classHints._help), indent)
            text += indent + " ### Properties\n"
        }
        if (flags & flHeader) {
            text += indent + "- **" + classHints.desc + "**\n"
            indent += "  "
        }

        for (const record of properties) {
            const hints = ClassDescriptions.propertyHintsForType(type, record.name, overlayType)
            if (!shouldDisplay(record, hints))
                continue
            const ownedReadOnly = record.type.endsWith("*") && !record.writable
                    && record.type !== "zel::Parameter*"
            if (!ownedReadOnly) {
                text += propertyLine(record, hints, indent)
            } else if (Array.isArray(hints.subclasses)) {
                for (const subclass of hints.subclasses)
                    text += generateMarkdownRecursive(String(subclass), indent, "", flHeader)
            } else if (hints.help === "link" || record.type === "zel::ObjectListModel*") {
                text += propertyLine(record, hints, indent)
            } else {
                text += generateMarkdownRecursive(record.type.slice(0, -1), indent,
                                                  hints.overlayType ?? "", flHeader)
            }
        }
        return text
    }

    function shouldDisplay(prop, hints) {
        return hints.visible !== undefined ? hints.visible === true : prop.writable === true
    }

    function makeUrlFromType(type) {
        const name = type.endsWith("*") ? type.slice(0, -1) : type
        return "class:" + encodeURIComponent(name)
    }

    function propertyLine(record, hints, indent) {
        let line = hints.help === "link"
                ? indent + "- [**" + hints.desc + "**](" + makeUrlFromType(record.type) + ")\n"
                : indent + "- **" + hints.desc + "**\n"
        if (hints.toolTip !== undefined) {
            const inner = indent + "  "
            line += inner + "\n" + File.indent(String(hints.toolTip), inner) + "\n" + inner + "\n"
        }
        return line
    }
}
