/* A visualisation plug-in for the host's tests. Module 0 counts its Render calls and keeps the
 * spectrum and waveform rows it was given last; module 1 fails to start; module 2 ends itself
 * on its third Render. The test reaches the exported Test* functions through its own handle on
 * the same shared object, to read what the module saw and to make the next header faulty. */

#define _POSIX_C_SOURCE 200809L

#include "playback/PluginAbi.h"
#include "test_plugin_common.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

enum { kSpectrum = 0, kWaveform = 1 };

/* What TestReset restores: a Render every 10 ms, both rows of both kinds of data. */
enum { kDefaultDelayMs = 10, kDefaultRows = 2 };

static atomic_int delay_ms = kDefaultDelayMs;
static atomic_int spectrum_rows = kDefaultRows;
static atomic_int waveform_rows = kDefaultRows;
static atomic_int render_count;
static atomic_int foreign_thread_calls; /* Render or Quit on another thread than Init */
static atomic_llong min_interval_us = -1;
static _Atomic unsigned char seen[2][kVisDataChannels][kVisDataSamples];
static atomic_int last_rate;
static atomic_int last_channels;

/* Host-thread state. */
static pthread_t init_thread;
static long long last_render_us = -1;

static long long NowUs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static int CountInit(VisPluginModule* module) {
    init_thread = pthread_self();
    last_render_us = -1;
    module->delayMs = atomic_load(&delay_ms);
    module->latencyMs = 0;
    module->spectrumNch = atomic_load(&spectrum_rows);
    module->waveformNch = atomic_load(&waveform_rows);
    atomic_store(&last_rate, module->sRate);
    atomic_store(&last_channels, module->nCh);
    NoteInit(module->hwndParent, module->hDllInstance);
    return 0;
}

static int FailInit(VisPluginModule* module) {
    (void)module;
    return 7;
}

static void CheckThread(void) {
    if (!pthread_equal(init_thread, pthread_self())) {
        atomic_fetch_add(&foreign_thread_calls, 1);
    }
}

static int CountRender(VisPluginModule* module) {
    CheckThread();
    const long long now = NowUs();
    if (last_render_us >= 0) {
        const long long interval = now - last_render_us;
        const long long least = atomic_load(&min_interval_us);
        if (least < 0 || interval < least) {
            atomic_store(&min_interval_us, interval);
        }
    }
    last_render_us = now;
    for (int channel = 0; channel < kVisDataChannels; ++channel) {
        for (int i = 0; i < kVisDataSamples; ++i) {
            atomic_store_explicit(&seen[kSpectrum][channel][i], module->spectrumData[channel][i],
                                  memory_order_relaxed);
            atomic_store_explicit(&seen[kWaveform][channel][i], module->waveformData[channel][i],
                                  memory_order_relaxed);
        }
    }
    atomic_fetch_add(&render_count, 1);
    return 0;
}

static int EndOnThirdRender(VisPluginModule* module) {
    CountRender(module);
    return atomic_load(&render_count) >= 3 ? 1 : 0;
}

static void CountQuit(VisPluginModule* module) {
    (void)module;
    CheckThread();
    NoteQuit();
}

static void CountConfig(VisPluginModule* module) {
    (void)module;
    NoteConfig();
}

/* A module of the table: the default delay and rows until its Init sets them (CountInit takes the
 * test's choice), and a Quit that is counted. */
#define JK_VIS_MODULE(text, config, init, render)                                                  \
    {                                                                                              \
        .description = text, .delayMs = kDefaultDelayMs, .spectrumNch = kDefaultRows,              \
        .waveformNch = kDefaultRows, .Config = config, .Init = init, .Render = render,             \
        .Quit = CountQuit                                                                          \
    }

static VisPluginModule modules[] = {
    JK_VIS_MODULE("Count renders", CountConfig, CountInit, CountRender),
    JK_VIS_MODULE("Fail to start", NULL, FailInit, CountRender),
    JK_VIS_MODULE("End on the third render", NULL, CountInit, EndOnThirdRender),
    JK_VIS_MODULE("Lack Render", NULL, CountInit, NULL),
};

static VisPluginModule* GetModule(int index) {
    return PickModule(modules, sizeof modules[0], sizeof modules / sizeof modules[0], index);
}

static VisPluginHeader header = {kVisHeaderVersion, "Jukora test visualisation", GetModule};
static VisPluginHeader wrong_version = {0x100, "Jukora test visualisation, old header", GetModule};
static VisPluginHeader no_get_module = {kVisHeaderVersion, "Jukora test visualisation, no modules",
                                        NULL};

JK_EXPORT VisPluginHeader* winampVisGetHeader(void* parent_window) {
    (void)parent_window;
    return PickHeader(&header, &wrong_version, &no_get_module);
}

static void ResetOwnState(void) {
    atomic_store(&delay_ms, kDefaultDelayMs);
    atomic_store(&spectrum_rows, kDefaultRows);
    atomic_store(&waveform_rows, kDefaultRows);
    atomic_store(&render_count, 0);
    atomic_store(&foreign_thread_calls, 0);
    atomic_store(&min_interval_us, -1);
    atomic_store(&last_rate, 0);
    atomic_store(&last_channels, 0);
}

/* Taken by the next Init. */
JK_EXPORT void TestSetDelay(int ms) {
    atomic_store(&delay_ms, ms);
}

JK_EXPORT void TestSetChannels(int spectrum, int waveform) {
    atomic_store(&spectrum_rows, spectrum);
    atomic_store(&waveform_rows, waveform);
}

JK_EXPORT int TestRenderCount(void) {
    return atomic_load(&render_count);
}

JK_EXPORT int TestForeignThreadCalls(void) {
    return atomic_load(&foreign_thread_calls);
}

/* Shortest time between the starts of two Render calls since the last Init, -1 before two. */
JK_EXPORT long long TestMinIntervalUs(void) {
    return atomic_load(&min_interval_us);
}

/* The byte a Render saw last: `kind` 0 spectrum, 1 waveform; 0 outside the rows. */
JK_EXPORT int TestSeenByte(int kind, int channel, int index) {
    if (kind < 0 || kind > 1 || channel < 0 || channel >= kVisDataChannels || index < 0 ||
        index >= kVisDataSamples) {
        return 0;
    }
    return atomic_load_explicit(&seen[kind][channel][index], memory_order_relaxed);
}

JK_EXPORT int TestLastRate(void) {
    return atomic_load(&last_rate);
}

JK_EXPORT int TestLastChannels(void) {
    return atomic_load(&last_channels);
}
