// Feeds arbitrary bytes to the playlist-file reader (and the M3U line reader). Besides not
// crashing, what it loads must write back to a file that reads back to the same entries,
// position and switches.
#include "playlists/M3uImport.h"
#include "playlists/PlaylistFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using jk::playlists::EntryState;
    // Half of the keys are "in the database", chosen by their length and first byte.
    const jk::playlists::KeyLookup known = [](std::string_view key) {
        return ((key.size() + static_cast<unsigned char>(key[0])) & 1u) == 0;
    };
    const jk::playlists::PlaylistFileContent content =
        jk::playlists::ParsePlaylistText(text, known);

    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        const jk::playlists::PlaylistEntry& entry = content.entries[i];
        if (entry.key.empty() || !known(entry.key) || entry.sequence != static_cast<int>(i) ||
            (entry.state != EntryState::Waiting && entry.state != EntryState::Played)) {
            __builtin_trap();
        }
    }
    if (content.position && (*content.position < 0 || static_cast<std::size_t>(*content.position) >=
                                                          content.entries.size())) {
        __builtin_trap();
    }

    if (content.status == jk::playlists::PlaylistReadStatus::Loaded) {
        jk::playlists::PlaylistHeader header;
        header.position = content.position.value_or(-1);
        header.count = static_cast<int>(content.entries.size());
        header.repeat = content.repeat;
        header.shuffle = content.shuffle;
        // A file with no entries left is one line only, which loads nothing: give it one.
        std::vector<jk::playlists::PlaylistEntry> entries = content.entries;
        const bool padded = entries.empty();
        if (padded) {
            entries.push_back({"0", EntryState::Waiting, 0});
        }
        const jk::playlists::PlaylistFileContent again =
            jk::playlists::ParsePlaylistText(jk::playlists::PlaylistFileText(header, entries),
                                             [](std::string_view) { return true; });
        if (again.status != jk::playlists::PlaylistReadStatus::Loaded ||
            (!padded && again.entries != content.entries) ||
            (padded && again.entries.size() != 1) || again.position != content.position ||
            again.repeat != content.repeat || again.shuffle != content.shuffle ||
            again.unknown_keys != 0 || again.odd_states != 0 || again.empty_lines != 0) {
            __builtin_trap();
        }
    }

    // Paths of an M3U text: never empty, always absolute.
    if (text.find('\\') == std::string_view::npos) { // backslash lines look at the disk
        for (const std::string& path : jk::playlists::M3uFilePaths(text, "/lists/p.m3u")) {
            if (path.empty() || path[0] != '/') {
                __builtin_trap();
            }
        }
    }
    return 0;
}
