import QtQuick
import QtTest
import zel.utils
import doc.help
import app.dialogs

TestCase {
    id: testCase
    name: "HelpDialog"
    visible: true
    when: windowShown
    width: 400
    height: 300

    readonly property string classLink: "class:zel%3A%3AHysteresisSwitch"
    readonly property string className: "zel::HysteresisSwitch"
    property var help: null

    function cleanup() {
        if (help)
            help.close()
        help = null
    }

    function open(link) {
        help = ZelDialogs.showHelpDialog(testCase, "Help", link)
        verify(help)
        return help
    }

    // The view gives its document back as Markdown of its own writing: the expected text goes
    // through the same engine.
    TextEdit {
        id: markdown
        visible: false
        textFormat: TextEdit.MarkdownText
    }

    function shown(text) {
        markdown.text = text
        return markdown.text
    }

    function textOf(dialog) {
        return findChild(dialog.contentItem, "helpText").text
    }

    function backButton(dialog) {
        return findChild(dialog.contentItem, "backButton")
    }

    function debugLines() {
        return fixture.recordedMessages().filter(line => line.startsWith("debug: Load Link:"))
    }

    // The class page opens first, titled by the decoded class name, with Back disabled; a page
    // link from it resolves against the help folder, and Back returns to the class page.
    function test_classPageThenPageAndBack() {
        fixture.recordMessages()
        const dialog = open(classLink)
        compare(dialog.width, 640)
        compare(dialog.height, 400)
        compare(dialog.title, className + " - Help")
        const classPage = MarkdownGenerator.generateMarkdown(className)
        verify(classPage.includes("HysteresisSwitch.png"), classPage)
        compare(textOf(dialog), shown(classPage))
        compare(dialog.canGoBack, false)
        compare(backButton(dialog).enabled, false)

        dialog.followLink("HysteresisSwitch.md")
        compare(dialog.title, "qrc:/doc/help/HysteresisSwitch.md - Help")
        const page = File.load(":/doc/help/HysteresisSwitch.md")
        verify(page.length > 0)
        compare(textOf(dialog), shown(page))
        compare(dialog.urls, [classLink, "HysteresisSwitch.md"])
        compare(backButton(dialog).enabled, true)

        mouseClick(backButton(dialog))
        compare(dialog.title, className + " - Help")
        compare(textOf(dialog), shown(classPage))
        compare(dialog.urls, [classLink])
        compare(dialog.canGoBack, false)
        // Back at the first page does nothing.
        dialog.back()
        compare(dialog.urls, [classLink])

        compare(debugLines(), [
            "debug: Load Link: " + classLink + " Resolved: " + classLink,
            "debug: Load Link: HysteresisSwitch.md Resolved: qrc:/doc/help/HysteresisSwitch.md",
            "debug: Load Link: " + classLink + " Resolved: " + classLink,
        ])
    }

    // The same link twice is two entries: one Back shows it again and keeps Back enabled.
    function test_sameLinkTwice() {
        const dialog = open("SoftPIDController.md")
        dialog.followLink("HysteresisSwitch.md")
        dialog.followLink("HysteresisSwitch.md")
        dialog.back()
        compare(dialog.urls, ["SoftPIDController.md", "HysteresisSwitch.md"])
        compare(dialog.canGoBack, true)
        compare(dialog.title, "qrc:/doc/help/HysteresisSwitch.md - Help")
        compare(textOf(dialog), shown(File.load(":/doc/help/HysteresisSwitch.md")))
    }

    // Links that name no help page show an empty page under their own title; they stay in the
    // history and Back still leads to the page before. Nothing outside the help folder is read.
    function test_linksToNothing_data() {
        return [
            { tag: "missing resource", link: "Missing.md",
              title: "qrc:/doc/help/Missing.md - Help" },
            { tag: "web address", link: "https://example.org/help.md",
              title: "https://example.org/help.md - Help", warning: true },
            { tag: "local file", link: "file:///etc/hostname",
              title: "file:///etc/hostname - Help", warning: true },
            { tag: "out of the folder", link: "../../app/CHANGELOG.md",
              title: "qrc:/app/CHANGELOG.md - Help", warning: true },
            { tag: "unknown class", link: "class:zel%3A%3ANoSuchClass",
              title: "zel::NoSuchClass - Help" },
            // A class link is decoded once: an escaped "%" stays a "%", "%25" stays "%25".
            { tag: "class with a percent sign", link: "class:x%25", title: "x% - Help" },
            { tag: "class with an escaped escape", link: "class:a%2525b",
              title: "a%25b - Help" },
        ]
    }

    function test_linksToNothing(data) {
        const dialog = open("SoftPIDController.md")
        if (data.warning)
            ignoreWarning("Not a help page: " + data.title.slice(0, -" - Help".length))
        dialog.followLink(data.link)
        compare(textOf(dialog), "")
        compare(dialog.title, data.title)
        compare(dialog.urls, ["SoftPIDController.md", data.link])
        verify(dialog.canGoBack)
        dialog.back()
        compare(dialog.title, "qrc:/doc/help/SoftPIDController.md - Help")
        verify(textOf(dialog).length > 0)
    }

    // A long walk keeps every entry and Back unwinds all of it to the first page.
    function test_deepHistory() {
        const dialog = open("SoftPIDController.md")
        for (let i = 0; i < 500; ++i)
            dialog.followLink(i % 2 ? "SoftPIDController.md" : "HysteresisSwitch.md")
        compare(dialog.urls.length, 501)
        for (let i = 0; i < 500; ++i)
            dialog.back()
        compare(dialog.urls, ["SoftPIDController.md"])
        compare(dialog.canGoBack, false)
        compare(dialog.title, "qrc:/doc/help/SoftPIDController.md - Help")
    }

    // A link clicked in the page is followed as written there.
    function test_linkInPageIsFollowed() {
        const dialog = open("SoftPIDController.md")
        const view = findChild(dialog.contentItem, "helpText")
        view.text = "[next](HysteresisSwitch.md)"
        view.linkActivated("HysteresisSwitch.md")
        compare(dialog.urls, ["SoftPIDController.md", "HysteresisSwitch.md"])
        compare(dialog.title, "qrc:/doc/help/HysteresisSwitch.md - Help")
    }
}
