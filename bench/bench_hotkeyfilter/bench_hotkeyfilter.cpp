/*
 * Times the native event filter of GlobalHotkeys on an event that is not a key press, calling it
 * directly instead of through an event loop, with one and with twelve hotkeys registered.
 */
#include "app/hotkey/globalhotkeys.h"

#include <QByteArray>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

namespace {

// One motion event through the filter while `hotkeys` combinations are registered (F1 up).
void BM_MotionEvent(benchmark::State &state)
{
    GlobalHotkeys hotkeys;
    // Ids start at 1 and match the key number: i = 0 registers F1 under id 1.
    for (int64_t i = 0; i < state.range(0); ++i)
        hotkeys.registerHotkey(QStringLiteral("F%1").arg(i + 1), size_t(i + 1));
    xcb_motion_notify_event_t event {};
    event.response_type = XCB_MOTION_NOTIFY;
    const QByteArray eventType("xcb_generic_event_t");
    for (auto _ : state) {
        benchmark::DoNotOptimize(&event);
        benchmark::DoNotOptimize(hotkeys.nativeEventFilter(eventType, &event, nullptr));
    }
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

} // namespace

BENCHMARK(BM_MotionEvent)->Arg(1)->Arg(12);
