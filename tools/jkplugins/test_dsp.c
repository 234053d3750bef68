/* A DSP plug-in for the host's tests. Module 0 halves every sample; the other modules try the
 * host's handling of modules that fail to start or change the number of frames. The test reaches
 * the exported Test* functions through its own handle on the same shared object, to count calls
 * and to make the next header faulty. */

#include "playback/PluginAbi.h"

#include <stdatomic.h>
#include <stddef.h>

#define JK_EXPORT __attribute__((visibility("default")))

/* Faults the next winampDSPGetHeader2 call gives the host. */
enum {
    kFaultNone = 0,
    kFaultWrongVersion = 1,
    kFaultNoGetModule = 2,
    kFaultNoHeader = 3,
    kFaultNoModules = 4
};

static atomic_int fault;
static atomic_int init_count;
static atomic_int quit_count;
static atomic_int config_count;
static atomic_int process_calls;
static void* _Atomic last_parent;
static void* _Atomic last_instance;

static int CountInit(DspPluginModule* module) {
    atomic_store(&last_parent, module->hwndParent);
    atomic_store(&last_instance, module->hDllInstance);
    atomic_fetch_add(&init_count, 1);
    return 0;
}

static int FailInit(DspPluginModule* module) {
    (void)module;
    return 1;
}

static void CountQuit(DspPluginModule* module) {
    (void)module;
    atomic_fetch_add(&quit_count, 1);
}

static void CountConfig(DspPluginModule* module) {
    (void)module;
    atomic_fetch_add(&config_count, 1);
}

static int Halve(DspPluginModule* module, short* samples, int numsamples, int bps, int nch,
                 int srate) {
    (void)module;
    (void)srate;
    atomic_fetch_add(&process_calls, 1);
    if (bps != 16) {
        return numsamples;
    }
    for (int i = 0; i < numsamples * nch; ++i) {
        samples[i] = (short)(samples[i] / 2);
    }
    return numsamples;
}

/* Gives every frame twice: twice the frames it was handed. */
static int RepeatFrames(DspPluginModule* module, short* samples, int numsamples, int bps, int nch,
                        int srate) {
    (void)module;
    (void)bps;
    (void)srate;
    atomic_fetch_add(&process_calls, 1);
    for (int frame = numsamples - 1; frame >= 0; --frame) {
        for (int channel = 0; channel < nch; ++channel) {
            const short value = samples[frame * nch + channel];
            samples[(2 * frame) * nch + channel] = value;
            samples[(2 * frame + 1) * nch + channel] = value;
        }
    }
    return 2 * numsamples;
}

/* Keeps frames 0, 2, 4, ...: about half the frames it was handed. */
static int KeepEveryOther(DspPluginModule* module, short* samples, int numsamples, int bps, int nch,
                          int srate) {
    (void)module;
    (void)bps;
    (void)srate;
    atomic_fetch_add(&process_calls, 1);
    int kept = 0;
    for (int frame = 0; frame < numsamples; frame += 2, ++kept) {
        for (int channel = 0; channel < nch; ++channel) {
            samples[kept * nch + channel] = samples[frame * nch + channel];
        }
    }
    return kept;
}

/* Repeats every frame like RepeatFrames but claims four times the frames it was handed. */
static int Overclaim(DspPluginModule* module, short* samples, int numsamples, int bps, int nch,
                     int srate) {
    return 2 * RepeatFrames(module, samples, numsamples, bps, nch, srate);
}

static DspPluginModule modules[] = {
    {"Halve the level", NULL, NULL, CountConfig, CountInit, Halve, CountQuit, NULL},
    {"Fail to start", NULL, NULL, NULL, FailInit, Halve, CountQuit, NULL},
    {"Repeat every frame", NULL, NULL, NULL, CountInit, RepeatFrames, CountQuit, NULL},
    {"Keep every other frame", NULL, NULL, NULL, CountInit, KeepEveryOther, CountQuit, NULL},
    {"Claim too many frames", NULL, NULL, NULL, CountInit, Overclaim, CountQuit, NULL},
    {"Lack ModifySamples", NULL, NULL, NULL, CountInit, NULL, CountQuit, NULL},
};

static DspPluginModule* GetModule(int index) {
    if (atomic_load(&fault) == kFaultNoModules || index < 0 ||
        (size_t)index >= sizeof modules / sizeof modules[0]) {
        return NULL;
    }
    return &modules[index];
}

static DspPluginHeader header = {kDspHeaderVersion, "Jukora test DSP", GetModule};
static DspPluginHeader wrong_version = {0x10, "Jukora test DSP, old header", GetModule};
static DspPluginHeader no_get_module = {kDspHeaderVersion, "Jukora test DSP, no modules", NULL};

JK_EXPORT DspPluginHeader* winampDSPGetHeader2(void* parent_window) {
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

JK_EXPORT void TestDspReset(void) {
    atomic_store(&fault, kFaultNone);
    atomic_store(&init_count, 0);
    atomic_store(&quit_count, 0);
    atomic_store(&config_count, 0);
    atomic_store(&process_calls, 0);
    atomic_store(&last_parent, NULL);
    atomic_store(&last_instance, NULL);
}

JK_EXPORT void TestDspSetFault(int which) {
    atomic_store(&fault, which);
}

JK_EXPORT int TestDspInitCount(void) {
    return atomic_load(&init_count);
}

JK_EXPORT int TestDspQuitCount(void) {
    return atomic_load(&quit_count);
}

JK_EXPORT int TestDspConfigCount(void) {
    return atomic_load(&config_count);
}

JK_EXPORT int TestDspProcessCalls(void) {
    return atomic_load(&process_calls);
}

JK_EXPORT void* TestDspLastParent(void) {
    return atomic_load(&last_parent);
}

JK_EXPORT void* TestDspLastInstance(void) {
    return atomic_load(&last_instance);
}
