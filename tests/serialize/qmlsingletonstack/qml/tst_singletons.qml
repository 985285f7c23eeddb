import QtQuick
import QtTest
import zel.tests.singletonstack

TestCase {
    name: "QmlSingletonStack"

    function test_singletonsMadeFromQmlAreRecorded() {
        // QML asks first: DependentSingleton's creation function fetches BaseSingleton through
        // the stack, and both end up recorded and shared with C++.
        compare(DependentSingleton.base, BaseSingleton)
        verify(stackProbe.isCppOwned(DependentSingleton))
        verify(stackProbe.isCppOwned(BaseSingleton))
        compare(stackProbe.fetch("zel.tests.singletonstack", "DependentSingleton"),
                DependentSingleton)
        compare(stackProbe.fetch("zel.tests.singletonstack", "BaseSingleton"), BaseSingleton)
    }

    function test_engineMadeSingletonTakenOverOnFetch() {
        verify(PlainSingleton)
        verify(!stackProbe.isCppOwned(PlainSingleton))
        compare(stackProbe.fetch("zel.tests.singletonstack", "PlainSingleton"), PlainSingleton)
        verify(stackProbe.isCppOwned(PlainSingleton))
    }
}
