#pragma once

#include "platform/AudioOutput.h"
#include "playback/AudioFileReader.h"
#include "playback/AudioSource.h"
#include "playback/Connector.h"
#include "playback/Equaliser.h"
#include "playback/PitchShifter.h"
#include "playback/Trigger.h"
#include "playback/VolumeStage.h"
#include "playback/WavFileWriter.h"
#include "playback/WaveMixer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jk::playback {

// The player's fixed audio chain, built once and linked for good:
//
//   AF0 -> AFVol0 -> WavMixer port 0 --+
//                                      +-> PitchControl -> Equalizer -+-> [DSP stage] -> WaveOut
//   AF1 -> AFVol1 -> WavMixer port 1 --+                              |
//                                      (while rendering to files)     +-> WFWTrg -> WaveFileWriter
//
// What the output really plays is tapped after its queue and fed to the Connector (levels,
// meters, spectrum), whose visualisation arrays go out through VISPreAMP (volume 24000).
//
// The two pairs (reader, volume stage, mixer port) alternate: one is the current pair, the
// other empty or still fading out the previous track. SwitchAudioIn swaps them; at start the
// current pair is AF0/AFVol0/port 0. Both mixer ports start held.
//
// Threads. Everything here except the audio itself belongs to the user-interface thread. Audio
// is pulled by one thread at a time: the output's audio thread while playing, the trigger's
// thread while rendering to files. Events of the components (reader errors, a port that
// closed, an output failure, a render that ended) arise on those threads; the chain only queues
// them, and Tick hands them to the user-interface thread, so no handler of the program ever
// runs on an audio thread and the audio thread never waits for the user interface.
class AudioChain {
public:
    // What happened, named after the player's handlers that deal with it.
    enum class EventKind {
        AF0Error,          // a reader failed (both readers report here): `index` 0 or 1
        WavMixerClosePort, // the input of mixer port `index` ended
        WaveOutError,      // the output device failed while playing; it has stopped
        WFWTrgStop,        // the render trigger stopped by itself: the track ended or the
                           // writer failed (`cause`); never for a stop the program asked for.
                           // The file is already finished (or, spoiled, removed)
    };

    struct Event {
        EventKind kind = EventKind::AF0Error;
        int index = -1;        // reader or port number; -1 where none applies
        std::string component; // "AF0", "AF1", "WavMixer", "WaveOut" or "WFWTrg"
        std::string message;   // the failure, with its path or device; empty for a plain end
        TriggerStopCause cause = TriggerStopCause::SourceEnded; // WFWTrgStop only
    };

    static constexpr int kReaders = 2;
    // Level of VISPreAMP, the stage in front of the visualisation plug-in.
    static constexpr int kVisPreAmpVolume = 24000;
    // WFWTrg's buffer size in bytes.
    static constexpr int kRenderBufferBytes = 8192;
    // Frames the meter tap can hold back, about 5.9 s: more than any output queue the settings
    // allow at their usual buffer counts. A longer queue feeds the meters early, never late.
    static constexpr int kTapFrames = 1 << 18;

    // `output` is the wave-output device (WaveOut); the chain owns it, sets its source, error
    // callback, the buffer size 4096 bytes x 30 buffers, the default device (the wave mapper)
    // and the time-critical priority. It must not be null.
    explicit AudioChain(std::unique_ptr<platform::AudioOutput> output);
    // Closes the output and stops a render; a WAV file being written is abandoned (its target
    // name keeps what it held before).
    ~AudioChain();
    AudioChain(const AudioChain&) = delete;
    AudioChain& operator=(const AudioChain&) = delete;

    // --- The components, for their own settings (files, envelopes, gains, pitch, bands). ---
    AudioFileReader& AF0() { return readers_[0]; }
    AudioFileReader& AF1() { return readers_[1]; }
    // Reader `index` (0 or 1; anything else is taken as 0).
    AudioFileReader& Reader(int index) { return readers_[Clamp(index)]; }
    VolumeStage& AFVol0() { return volumes_[0]; }
    VolumeStage& AFVol1() { return volumes_[1]; }
    VolumeStage& ReaderVolume(int index) { return volumes_[Clamp(index)]; }
    // Ports, inputs and the port-closed handler are the chain's: use HoldPort and ReleasePort
    // (or the mixer's Hold and Release) and the events, never SetInput or the handler.
    WaveMixer& WavMixer() { return mixer_; }
    PitchShifter& PitchControl() { return pitch_; }
    Equaliser& Equalizer() { return equaliser_; }
    platform::AudioOutput& WaveOut() { return *output_; }
    playback::Connector& Connector() { return connector_; }
    // Holds the visualisation level (a visualisation host reads the Connector through it).
    VolumeStage& VISPreAMP() { return vis_pre_amp_; }
    // The render trigger: for its state and buffer size. Operate it through WaveDevDo.
    Trigger& WFWTrg() { return trigger_; }
    // The render target: set its file name before each track's start (WaveDevDo(2)).
    WavFileWriter& WaveFileWriter() { return writer_; }

    // --- The current pair. ---
    int CurrentPort() const { return current_.load(); }
    int OtherPort() const { return 1 - current_.load(); }
    AudioFileReader& CurrentReader() { return readers_[CurrentPort()]; }
    AudioFileReader& OtherReader() { return readers_[OtherPort()]; }
    VolumeStage& CurrentVolume() { return volumes_[CurrentPort()]; }
    VolumeStage& OtherVolume() { return volumes_[OtherPort()]; }
    // Swaps the roles of the pairs: port 1 current -> port 0 current, otherwise port 1 current.
    void SwitchAudioIn();

    // --- Mixer ports (the mixer's hold, release and is-active). ---
    void HoldPort(int port);
    // Releases the port; while rendering, a start that waits for the current port happens now.
    void ReleasePort(int port);
    bool IsPortActive(int port) const { return mixer_.IsActive(port); }

    // --- The DSP plug-in stage between the equaliser and the output. ---
    // `stage` must already pull from Equalizer(); null (the default) passes the equaliser's
    // output straight on. Not owned. The output's audio thread may be inside the old stage when
    // this returns: change it while the output is closed, or keep the old stage alive.
    void SetDspStage(AudioSource* stage);
    AudioSource* DspStage() const { return dsp_stage_.load(); }

    // Switches the equaliser and the pitch shifter off (setting "BypassEq") or on again.
    void SetBypassEq(bool bypass);

    // --- Rendering to files instead of playing. ---
    // On: the output is closed (a Read under way finishes first) and WFWTrg pulls the
    // equaliser's output into WaveFileWriter; the device operations act on the trigger. Off:
    // the trigger is closed (an open file is finished) and the operations act on the output
    // again, which opens at the next start.
    void SetRenderToFile(bool render);
    bool RenderToFile() const { return render_.load(); }

    // --- The output device, addressed by the player's codes. ---
    // Queries: 2 = playing (started; also while paused), 3 = paused; false for other codes.
    // While rendering, a start waiting for its port counts as playing.
    bool IsInWaveDev(int query) const;
    // Operations: 1 stop (discarding queued audio), 2 start, 3 pause, 4 resume, 5 close,
    // 6 discard queued audio and stay paused; while rendering, 5 and 6 close the trigger.
    // Stop and discard also drop the audio held inside the pitch shifter and the equaliser, so
    // nothing of the old position follows a seek. A render start waits until the current port
    // is released (ReleasePort, or the next Tick when the mixer was released directly), so a
    // file never starts with the silence of a held port. Each rendered file holds exactly the
    // current port's track: it ends with the track's last frame, the trigger stops by itself,
    // the file is finished at once and a WFWTrgStop event follows. Every render start begins a
    // new file under the writer's present name (one still open is finished first). Returns
    // whether the device is in the state asked for; false for an unknown code or a failure
    // (LastDeviceError).
    bool WaveDevDo(int operation);
    // Why the last device operation failed, or the last failure the output reported.
    std::string LastDeviceError() const;

    // Milliseconds of audio queued in the output device: BufferSize x NumBuffers x 8 / 16 /
    // channels x 1000 / sample rate in integer steps in that order, with the output's own format
    // (stereo, 44100 Hz: every file is converted to it); 696 for the defaults. 0 while rendering
    // to files or when the current reader has no file.
    int OutputLatency() const;

    // The user-interface thread's 100 ms duty: brings the meter tap's delay in line with the
    // output's reported position, starts a render that waits for its port, and hands over the
    // events raised since the last call, oldest first.
    std::vector<Event> Tick();

private:
    class OutputFeed;
    class PortFeed;
    class MixerFeed;
    class RenderFeed;

    static int Clamp(int index) { return index == 1 ? 1 : 0; }
    void Post(Event event);
    // The stage the output pulls: the DSP stage, or the equaliser without one.
    AudioSource& FinalStage();
    bool StartRender();
    bool OutputDo(int operation);
    bool RenderDo(int operation);
    void OnTriggerStop(TriggerStopCause cause);

    std::array<AudioFileReader, kReaders> readers_;
    std::array<VolumeStage, kReaders> volumes_;
    std::array<std::unique_ptr<PortFeed>, kReaders> port_feeds_;
    playback::WaveMixer mixer_;
    std::unique_ptr<MixerFeed> mixer_feed_;
    PitchShifter pitch_;
    Equaliser equaliser_;
    std::atomic<AudioSource*> dsp_stage_{nullptr};
    playback::Connector connector_;
    VolumeStage vis_pre_amp_{nullptr, kVisPreAmpVolume};
    playback::WavFileWriter writer_;
    std::unique_ptr<RenderFeed> render_feed_;
    std::unique_ptr<OutputFeed> output_feed_;

    std::atomic<int> current_{0};
    std::atomic<bool> render_{false};
    bool render_start_pending_ = false; // user-interface thread only
    // Output frames counted when the device last started from stopped (or a discard).
    std::int64_t tap_base_ = 0; // user-interface thread only

    // Serialises starting a render with finishing the file of one that ended by itself.
    std::mutex render_mutex_;
    mutable std::mutex events_mutex_;
    std::vector<Event> events_;
    std::string trigger_error_; // under events_mutex_: the writer's last failure
    std::string device_error_;  // under events_mutex_

    // Declared last: the trigger's thread and the output's thread pull through everything
    // above, so they go first.
    playback::Trigger trigger_;
    std::unique_ptr<platform::AudioOutput> output_;
};

} // namespace jk::playback
