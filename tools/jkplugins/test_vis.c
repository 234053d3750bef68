/* A visualisation plug-in for the host's tests. Module 0 counts its Render calls and keeps the
 * spectrum and waveform rows it was given last; module 1 fails to start; module 2 ends itself
 * on its third Render. The test reaches the exported Test* functions through its own handle on
 * the same shared object, to read what the module saw and to make the next header faulty. */

#define _POSIX_C_SOURCE 200809L

#include "playback/PluginAbi.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#define JK_EXPORT __attribute__((visibility("default")))

/* Faults the next winampVisGetHeader call gives the host. */
enum {
    kFaultNone = 0,
    kFaultWrongVersion = 1,
    kFaultNoGetModule = 2,
    kFaultNoHeader = 3,
    kFaultNoModules = 4
};

enum { kSpectrum = 0, kWaveform = 1 };

static atomic_int fault;
static atomic_int delay_ms = 10;
static atomic_int spectrum_rows = 2;
static atomic_int waveform_rows = 2;
static atomic_int init_count;
static atomic_int quit_count;
static atomic_int render_count;
static atomic_int config_count;
static atomic_int foreign_thread_calls; /* Render or Quit on another thread than Init */
static atomic_llong min_interval_us = -1;
static _Atomic unsigned char seen[2][kVisDataChannels][kVisDataSamples];
static void* _Atomic last_parent;
static void* _Atomic last_instance;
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
    atomic_store(&last_parent, module->hwndParent);
    atomic_store(&last_instance, module->hDllInstance);
    atomic_store(&last_rate, module->sRate);
    atomic_store(&last_channels, module->nCh);
    atomic_fetch_add(&init_count, 1);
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
    atomic_fetch_add(&quit_count, 1);
}

static void CountConfig(VisPluginModule* module) {
    (void)module;
    atomic_fetch_add(&config_count, 1);
}

static VisPluginModule modules[] = {
    {"Count renders",
     NULL,
     NULL,
     0,
     0,
     0,
     10,
     2,
     2,
     {{0}},
     {{0}},
     CountConfig,
     CountInit,
     CountRender,
     CountQuit,
     NULL},
    {"Fail to start",
     NULL,
     NULL,
     0,
     0,
     0,
     10,
     2,
     2,
     {{0}},
     {{0}},
     NULL,
     FailInit,
     CountRender,
     CountQuit,
     NULL},
    {"End on the third render",
     NULL,
     NULL,
     0,
     0,
     0,
     10,
     2,
     2,
     {{0}},
     {{0}},
     NULL,
     CountInit,
     EndOnThirdRender,
     CountQuit,
     NULL},
    {"Lack Render",
     NULL,
     NULL,
     0,
     0,
     0,
     10,
     2,
     2,
     {{0}},
     {{0}},
     NULL,
     CountInit,
     NULL,
     CountQuit,
     NULL},
};

static VisPluginModule* GetModule(int index) {
    if (atomic_load(&fault) == kFaultNoModules || index < 0 ||
        (size_t)index >= sizeof modules / sizeof modules[0]) {
        return NULL;
    }
    return &modules[index];
}

static VisPluginHeader header = {kVisHeaderVersion, "Jukora test visualisation", GetModule};
static VisPluginHeader wrong_version = {0x100, "Jukora test visualisation, old header", GetModule};
static VisPluginHeader no_get_module = {kVisHeaderVersion, "Jukora test visualisation, no modules",
                                        NULL};

JK_EXPORT VisPluginHeader* winampVisGetHeader(void* parent_window) {
    (void)parent_window;
    switch (atomic_load(&fault)) {
    case kFaultWrongVersion:
        return &wrong_version;
    case kFaultNoGetModule:
        return &no_get_module;
    case kFaultNoHeader:
        return NULL;
    default:
        return &header;
    }
}

JK_EXPORT void TestVisReset(void) {
    atomic_store(&fault, kFaultNone);
    atomic_store(&delay_ms, 10);
    atomic_store(&spectrum_rows, 2);
    atomic_store(&waveform_rows, 2);
    atomic_store(&init_count, 0);
    atomic_store(&quit_count, 0);
    atomic_store(&render_count, 0);
    atomic_store(&config_count, 0);
    atomic_store(&foreign_thread_calls, 0);
    atomic_store(&min_interval_us, -1);
    atomic_store(&last_parent, NULL);
    atomic_store(&last_instance, NULL);
    atomic_store(&last_rate, 0);
    atomic_store(&last_channels, 0);
}

JK_EXPORT void TestVisSetFault(int which) {
    atomic_store(&fault, which);
}

/* Taken by the next Init. */
JK_EXPORT void TestVisSetDelay(int ms) {
    atomic_store(&delay_ms, ms);
}

JK_EXPORT void TestVisSetChannels(int spectrum, int waveform) {
    atomic_store(&spectrum_rows, spectrum);
    atomic_store(&waveform_rows, waveform);
}

JK_EXPORT int TestVisRenderCount(void) {
    return atomic_load(&render_count);
}

JK_EXPORT int TestVisInitCount(void) {
    return atomic_load(&init_count);
}

JK_EXPORT int TestVisQuitCount(void) {
    return atomic_load(&quit_count);
}

JK_EXPORT int TestVisConfigCount(void) {
    return atomic_load(&config_count);
}

JK_EXPORT int TestVisForeignThreadCalls(void) {
    return atomic_load(&foreign_thread_calls);
}

/* Shortest time between the starts of two Render calls since the last Init, -1 before two. */
JK_EXPORT long long TestVisMinIntervalUs(void) {
    return atomic_load(&min_interval_us);
}

/* The byte a Render saw last: `kind` 0 spectrum, 1 waveform; 0 outside the rows. */
JK_EXPORT int TestVisSeenByte(int kind, int channel, int index) {
    if (kind < 0 || kind > 1 || channel < 0 || channel >= kVisDataChannels || index < 0 ||
        index >= kVisDataSamples) {
        return 0;
    }
    return atomic_load_explicit(&seen[kind][channel][index], memory_order_relaxed);
}

JK_EXPORT void* TestVisLastParent(void) {
    return atomic_load(&last_parent);
}

JK_EXPORT void* TestVisLastInstance(void) {
    return atomic_load(&last_instance);
}

JK_EXPORT int TestVisLastRate(void) {
    return atomic_load(&last_rate);
}

JK_EXPORT int TestVisLastChannels(void) {
    return atomic_load(&last_channels);
}
