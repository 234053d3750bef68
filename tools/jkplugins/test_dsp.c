/* A DSP plug-in for the host's tests. Module 0 halves every sample; the other modules try the
 * host's handling of modules that fail to start or change the number of frames. The test reaches
 * the exported Test* functions through its own handle on the same shared object, to count calls
 * and to make the next header faulty. */

#include "playback/PluginAbi.h"
#include "test_plugin_common.h"

#include <stdatomic.h>
#include <stddef.h>

static atomic_int process_calls;

static void ResetOwnState(void) {
    atomic_store(&process_calls, 0);
}

static int CountInit(DspPluginModule* module) {
    NoteInit(module->hwndParent, module->hDllInstance);
    return 0;
}

static int FailInit(DspPluginModule* module) {
    (void)module;
    return 1;
}

static void CountQuit(DspPluginModule* module) {
    (void)module;
    NoteQuit();
}

static void CountConfig(DspPluginModule* module) {
    (void)module;
    NoteConfig();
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
    return PickModule(modules, sizeof modules[0], sizeof modules / sizeof modules[0], index);
}

static DspPluginHeader header = {kDspHeaderVersion, "Jukora test DSP", GetModule};
static DspPluginHeader wrong_version = {0x10, "Jukora test DSP, old header", GetModule};
static DspPluginHeader no_get_module = {kDspHeaderVersion, "Jukora test DSP, no modules", NULL};

JK_EXPORT DspPluginHeader* winampDSPGetHeader2(void* parent_window) {
    (void)parent_window;
    return PickHeader(&header, &wrong_version, &no_get_module);
}

JK_EXPORT int TestProcessCalls(void) {
    return atomic_load(&process_calls);
}
