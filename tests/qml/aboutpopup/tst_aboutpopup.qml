import QtQuick
import QtQuick.Controls
import QtTest
import zel.utils
import app.dialogs

TestCase {
    id: testCase
    name: "AboutPopup"
    visible: true
    when: windowShown
    width: 1000
    height: 800

    property var box: null

    function initTestCase() {
        Qt.application.organization = "Orvane Tessel"
        Qt.application.name = "ZEL"
    }

    function cleanup() {
        if (box && box.opened)
            box.close()
        tryVerify(() => popupCount() === 0)
        box = null
    }

    function popupCount() {
        let count = 0
        for (let i = 0; i < Overlay.overlay.children.length; ++i)
            count += String(Overlay.overlay.children[i]).startsWith("QQuickPopupItem") ? 1 : 0
        return count
    }

    function open() {
        box = ZelDialogs.showAboutPage(testCase)
        verify(box)
        tryCompare(box, "opened", true)
        return box
    }

    function child(name) {
        return findChild(box.contentItem, name) ?? findChild(box.footer, name)
    }

    function plainText(area) {
        return area.getText(0, area.length)
    }

    // Centred, 800 by 600 and fixed, on the legal notice, whose heading names maker and product
    // and whose sections follow; the changelog is the other tab.
    function test_opensOnTheLegalNotice() {
        open()
        compare(box.title, "About ZEL")
        compare(box.width, 800)
        compare(box.height, 600)
        verify(!box.resizable)
        verify(box.modal)
        compare(box.x, Math.round((box.parent.width - 800) / 2))
        compare(box.y, Math.round((box.parent.height - 600) / 2))
        compare(box.footer.objectName, "aboutTabs")
        compare(box.footer.count, 2)
        compare(box.footer.itemAt(0).text, "License Information")
        compare(box.footer.itemAt(1).text, "Changelog")
        compare(box.footer.currentIndex, 0)
        compare(child("aboutPages").currentIndex, 0)

        const notice = plainText(child("licenseText"))
        verify(/^Orvane Tessel ZEL\s/.test(notice), notice.slice(0, 60))
        verify(!notice.includes("%1"))
        let at = 0
        for (const heading of ["Third-party software", "Qt Library", "OpenSSL", "Eigen",
                               "libxcrypt", "libzip", "zlib", "elfutils libdw",
                               "Material Symbols font", "DejaVu Sans Mono", "Full License Texts",
                               "GNU LESSER GENERAL PUBLIC LICENSE"]) {
            const next = notice.indexOf(heading, at)
            verify(next > at, heading)
            at = next
        }
        verify(!notice.includes("LLVM"))
        verify(!notice.includes("unordered_dense"))
    }

    // The changelog tab shows the project's changelog; switching back keeps the notice where
    // it was scrolled.
    function test_tabsKeepTheirPages() {
        open()
        const noticeArea = child("licenseText")
        const flick = noticeArea.parent
        flick.contentY = 500
        box.footer.currentIndex = 1
        compare(child("aboutPages").currentIndex, 1)
        const changelog = plainText(child("changelogText"))
        verify(changelog.startsWith("Changelog"), changelog.slice(0, 40))
        verify(changelog.includes(Qt.application.version === "" ? "1." : Qt.application.version))
        box.footer.currentIndex = 0
        compare(flick.contentY, 500)
    }

    // Escape closes and destroys the box; the next one starts on the first tab.
    function test_escapeAndReopen() {
        const first = open()
        first.footer.currentIndex = 1
        keyClick(Qt.Key_Escape)
        tryVerify(() => popupCount() === 0)
        open()
        verify(box !== first)
        compare(box.footer.currentIndex, 0)
    }
}
