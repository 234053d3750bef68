#pragma once

/* The binary interface of DSP and visualisation plug-ins: shared objects exporting C entry points
 * that hand the host a header, from which it takes modules by index. The layout is the one such
 * plug-ins have always been written against (plain C structures, default alignment), with window
 * and instance handles carried as void*. Field names follow that interface so that plug-in code
 * reads as plug-in authors expect.
 *
 * This header is C as well as C++: the test plug-ins in tools/jkplugins/ are built from it. */

#ifdef __cplusplus
namespace jk::playback {
extern "C" {
#endif

enum {
    kDspHeaderVersion = 0x20,  /* the only header version a DSP host accepts */
    kVisHeaderVersion = 0x101, /* the only header version a visualisation host accepts */
    kVisDataSamples = 576,     /* spectrum bins and waveform samples per channel */
    kVisDataChannels = 2
};

typedef struct DspPluginModule DspPluginModule;
typedef struct VisPluginModule VisPluginModule;

/* A DSP module. The host fills hwndParent and hDllInstance before Init. */
struct DspPluginModule {
    const char* description;
    void* hwndParent;   /* the host program's main window, or null */
    void* hDllInstance; /* the handle of the loaded shared object */
    /* Shows the module's own settings window; may be null. */
    void (*Config)(DspPluginModule* module);
    /* 0 when the module is ready to process. */
    int (*Init)(DspPluginModule* module);
    /* Processes `numsamples` frames of `nch` interleaved channels of `bps`-bit samples at
     * `srate` Hz in place and returns how many frames it left in `samples`. The buffer has room
     * for twice `numsamples` frames, so a module may give back up to that many. */
    int (*ModifySamples)(DspPluginModule* module, short* samples, int numsamples, int bps, int nch,
                         int srate);
    void (*Quit)(DspPluginModule* module);
    void* userData; /* the module's own */
};

typedef struct DspPluginHeader {
    int version; /* kDspHeaderVersion */
    const char* description;
    /* Module `index` (0, 1, ...), or null past the last one. */
    DspPluginModule* (*getModule)(int index);
} DspPluginHeader;

/* A visualisation module. The host fills hwndParent, hDllInstance, sRate and nCh before Init;
 * the module sets latencyMs, delayMs, spectrumNch and waveformNch (at the latest in Init). Before
 * each Render the host fills the first spectrumNch rows of spectrumData and the first
 * waveformNch rows of waveformData. */
struct VisPluginModule {
    const char* description;
    void* hwndParent;
    void* hDllInstance;
    int sRate;
    int nCh;
    int latencyMs;   /* how long after Render the picture appears */
    int delayMs;     /* wanted time between two Render calls */
    int spectrumNch; /* 0, 1 (both channels mixed) or 2 */
    int waveformNch;
    /* 0..255 per bin over a linear frequency scale from 0 Hz to half the sample rate. */
    unsigned char spectrumData[kVisDataChannels][kVisDataSamples];
    /* Signed 8-bit samples stored in bytes, oldest first. */
    unsigned char waveformData[kVisDataChannels][kVisDataSamples];
    void (*Config)(VisPluginModule* module);
    /* 0 when the module started (its window is open). */
    int (*Init)(VisPluginModule* module);
    /* Draws one picture; 0 to go on, anything else to end the plug-in. */
    int (*Render)(VisPluginModule* module);
    void (*Quit)(VisPluginModule* module);
    void* userData;
};

typedef struct VisPluginHeader {
    int version; /* kVisHeaderVersion */
    const char* description;
    VisPluginModule* (*getModule)(int index);
} VisPluginHeader;

/* The exported entry points: "winampDSPGetHeader2" (or the older "winampDSPGetHeader") and
 * "winampVisGetHeader". The host passes its main window, or null; entry points written without
 * the parameter simply ignore it. */
typedef DspPluginHeader* (*DspPluginGetHeader)(void* parent_window);
typedef VisPluginHeader* (*VisPluginGetHeader)(void* parent_window);

#ifdef __cplusplus
} /* extern "C" */
} /* namespace jk::playback */
#endif
