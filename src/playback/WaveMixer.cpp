/*
 * Mixes two pulled AudioSource inputs into one 16-bit output for the audio thread, while the
 * user-interface thread changes port states under a mutex. Each Read copies the port array and the
 * volume under the lock and pulls the inputs without it. It then takes the lock again to close
 * ports whose input ran short and to give a lined-up follower its leader's place. Generation
 * counters on each port let that second step skip any port changed by SetInput, Hold, Release or
 * SetFollower in between. Port-closed notices go out only after the lock is dropped.
 */
#include "playback/WaveMixer.h"

#include "playback/VolumeStage.h"

#include <algorithm>

namespace jk::playback {
namespace {

// Room reserved up front, so ordinary reads never allocate on the audio thread.
constexpr std::size_t kReservedFrames = 8192;

} // namespace

// Each per-port buffer and the sum are sized for kReservedFrames frames of kChannels samples, so
// Read resizes them only for larger requests.
WaveMixer::WaveMixer() {
    for (auto& buffer : buffers_) {
        buffer.resize(kReservedFrames * kChannels);
    }
    sum_.resize(kReservedFrames * kChannels);
}

// Attaching an input clears an earlier end and any follower link but leaves the held flag alone.
// The generation bump makes a Read already in flight ignore an end it found on the old input.
void WaveMixer::SetInput(int port, AudioSource* input) {
    if (!Valid(port)) {
        return;
    }
    std::lock_guard lock(mutex_);
    Port& p = ports_[static_cast<std::size_t>(port)];
    p.input = input;
    p.closed = false;
    p.leader = -1;
    ++p.generation;
}

AudioSource* WaveMixer::Input(int port) const {
    if (!Valid(port)) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    return ports_[static_cast<std::size_t>(port)].input;
}

void WaveMixer::Hold(int port) {
    if (!Valid(port)) {
        return;
    }
    std::lock_guard lock(mutex_);
    Port& p = ports_[static_cast<std::size_t>(port)];
    p.held = true;
    // Holding also cancels a follower link, as the SetFollower contract requires.
    p.leader = -1;
    ++p.generation;
}

void WaveMixer::Release(int port) {
    if (!Valid(port)) {
        return;
    }
    std::lock_guard lock(mutex_);
    Port& p = ports_[static_cast<std::size_t>(port)];
    // Clearing closed lets a port whose input ended play again with the input it has now.
    p.held = false;
    p.closed = false;
    p.leader = -1;
    ++p.generation;
}

void WaveMixer::SetFollower(int port, int leader) {
    if (!Valid(port)) {
        return;
    }
    std::lock_guard lock(mutex_);
    Port& p = ports_[static_cast<std::size_t>(port)];
    // A port cannot follow itself, and an invalid leader stores -1, which cancels the link.
    p.leader = Valid(leader) && leader != port ? leader : -1;
    ++p.generation;
}

int WaveMixer::Leader(int port) const {
    if (!Valid(port)) {
        return -1;
    }
    std::lock_guard lock(mutex_);
    return ports_[static_cast<std::size_t>(port)].leader;
}

bool WaveMixer::IsHeld(int port) const {
    if (!Valid(port)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return ports_[static_cast<std::size_t>(port)].held;
}

bool WaveMixer::IsActive(int port) const {
    if (!Valid(port)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    const Port& p = ports_[static_cast<std::size_t>(port)];
    return p.input != nullptr && !p.held && !p.closed;
}

void WaveMixer::SetPortClosedHandler(PortClosedHandler handler) {
    std::lock_guard lock(mutex_);
    closed_handler_ = std::move(handler);
}

void WaveMixer::SetVolume(int volume) {
    std::lock_guard lock(mutex_);
    // Example: 70000 is stored as 65535, and -5 is stored as 0.
    volume_ = std::clamp(volume, 0, kMaxVolume);
}

int WaveMixer::Volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

int WaveMixer::Read(std::int16_t* out, int frames) {
    if (out == nullptr || frames <= 0) {
        return 0;
    }
    // Everything up to the second lock uses this snapshot, so the choices within one Read stay
    // consistent even if the user-interface thread changes ports meanwhile.
    std::array<Port, kPorts> ports;
    int volume = kUnityVolume;
    {
        std::lock_guard lock(mutex_);
        ports = ports_;
        volume = volume_;
    }
    const std::size_t samples = static_cast<std::size_t>(frames) * kChannels;
    // ended marks ports whose input gave fewer frames than asked; took_over marks a follower that
    // started inside this Read.
    std::array<bool, kPorts> ended{};
    std::array<bool, kPorts> took_over{};
    auto playing = [&](int i) {
        const Port& port = ports[static_cast<std::size_t>(i)];
        return port.input != nullptr && !port.held && !port.closed;
    };
    // Port j waits to take over from port i.
    auto follows = [&](int j, int i) {
        const Port& port = ports[static_cast<std::size_t>(j)];
        // Besides being held and having an input, j must name i as its leader.
        return port.input != nullptr && port.held && port.leader == i && !playing(j);
    };
    // With zero or two ports playing, the summing branch runs; with none, the sum stays zero and
    // the output is silence.
    const int active = static_cast<int>(playing(0)) + static_cast<int>(playing(1));
    if (active == 1) {
        // One port plays (all but the crossfades): its samples go straight to the output, which
        // gives the same result as summing them with silence.
        const int i = playing(0) ? 0 : 1;
        const int got =
            std::clamp(ports[static_cast<std::size_t>(i)].input->Read(out, frames), 0, frames);
        const std::size_t got_samples = static_cast<std::size_t>(got) * kChannels;
        // Frames past what the input gave are zeroed before a follower writes over them, so the
        // tail is silence when no follower goes on.
        std::fill(out + got_samples, out + samples, std::int16_t{0});
        ended[static_cast<std::size_t>(i)] = got < frames;
        int end = got;
        if (got < frames) {
            // A port lined up behind this one goes on in the same buffer.
            const int j = 1 - i;
            if (follows(j, i)) {
                // The follower writes straight after the leader's frames. Example: with frames 512
                // and 300 from the leader, the follower is asked for 212; if it gives only 100, it
                // has ended as well.
                const int more = std::clamp(
                    ports[static_cast<std::size_t>(j)].input->Read(out + got_samples, frames - got),
                    0, frames - got);
                took_over[static_cast<std::size_t>(j)] = true;
                ended[static_cast<std::size_t>(j)] = more < frames - got;
                end = got + more;
            }
        }
        // Only the frames actually read are scaled, because the zeroed tail needs no scaling.
        VolumeStage::ApplyVolume(out, static_cast<std::size_t>(end) * kChannels, volume);
    } else {
        if (sum_.size() < samples) {
            sum_.resize(samples);
        }
        // The 32-bit sum holds two full-scale 16-bit samples without overflow: 32767 + 32767 =
        // 65534.
        std::fill_n(sum_.begin(), samples, 0);
        for (int i = 0; i < kPorts; ++i) {
            if (!playing(i)) {
                continue;
            }
            std::vector<std::int16_t>& buffer = buffers_[static_cast<std::size_t>(i)];
            if (buffer.size() < samples) {
                buffer.resize(samples);
            }
            const Port& port = ports[static_cast<std::size_t>(i)];
            const int got = std::clamp(port.input->Read(buffer.data(), frames), 0, frames);
            const std::size_t got_samples = static_cast<std::size_t>(got) * kChannels;
            // Frames past got keep the zero from the fill, so a short input contributes silence
            // there.
            for (std::size_t s = 0; s < got_samples; ++s) {
                sum_[s] += buffer[s];
            }
            ended[static_cast<std::size_t>(i)] = got < frames;
        }
        // At unity the sum only needs clipping: 65534 becomes 32767, and -40000 becomes -32768.
        if (volume == kUnityVolume) {
            for (std::size_t s = 0; s < samples; ++s) {
                out[s] = static_cast<std::int16_t>(std::clamp(sum_[s], -32768, 32767));
            }
        } else {
            for (std::size_t s = 0; s < samples; ++s) {
                out[s] = VolumeStage::Scale(sum_[s], volume);
            }
        }
    }

    // In the usual case nothing ended, and Read returns here without taking the lock a second
    // time.
    if (std::none_of(ended.begin(), ended.end(), [](bool e) { return e; })) {
        return frames;
    }
    std::array<bool, kPorts> notify{};
    PortClosedHandler handler;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < kPorts; ++i) {
            Port& port = ports_[i];
            // A Hold, Release or new input since the snapshot makes this end out of date.
            if (ended[i] && port.generation == ports[i].generation && !port.closed) {
                if (took_over[i]) {
                    // It took over and ended in the same buffer.
                    port.held = false;
                    port.leader = -1;
                }
                port.closed = true;
                notify[i] = true;
            }
        }
        for (std::size_t j = 0; j < kPorts; ++j) {
            Port& port = ports_[j];
            // A follower that took over and still has data becomes a released port, unless the UI
            // changed it meanwhile. Bumping the generation marks the change the way Release does.
            if (took_over[j] && !ended[j] && port.generation == ports[j].generation) {
                port.held = false;
                port.closed = false; // from an end before it was lined up
                port.leader = -1;
                ++port.generation;
            }
        }
        // The handler is copied under the lock and called after the lock is released, so it may
        // call the mixer's locking methods without deadlock.
        handler = closed_handler_;
    }
    if (handler) {
        for (int i = 0; i < kPorts; ++i) {
            if (notify[static_cast<std::size_t>(i)]) {
                handler(i);
            }
        }
    }
    // frames is returned even when ports ended, because the whole buffer is always written.
    return frames;
}

} // namespace jk::playback
