#pragma once

// The large database the benchmarks measure against, made the same way in every run (a fixed
// seed): a realistic library of 2,500 artists with a few albums of about a dozen tracks each, 5%
// of the records sub-tracks of a live set. A header, so that each benchmark program builds it
// from the same code.

#include "database/Database.h"
#include "database/TrackRecord.h"

#include <cctype>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace jk::bench {

// The reference the file loads are measured against: the file's text split into lines (CR LF
// or LF), each copied out, as a plain reader would.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t stop = end;
        if (stop > from && text[stop - 1] == '\r') {
            --stop;
        }
        lines.emplace_back(text, from, stop - from);
        from = end + 1;
    }
    return lines;
}

// Records the database holds.
inline constexpr int kBenchRecords = 100000;

// The view codes the records carry (UserViews).
enum class BenchViews {
    kStandard,         // "34" on every record
    kEveryTenthMyMusic // "345" on every tenth track record (view 3, "My Music"), else "34"
};

// `min_words` to `max_words` words picked from a small list that holds accented names too, the
// first (and about a third of the others) capitalised.
inline std::string BenchWords(std::mt19937& random, int min_words, int max_words) {
    static const char* const kWords[] = {
        "love",  "night", "blue",   "river",  "heart", "dance",      "moon",   "fire",  "road",
        "dream", "city",  "summer", "rain",   "gold",  "light",      "shadow", "song",  "sweet",
        "wild",  "time",  "Ángel",  "Müller", "Señor", "électrique", "Ørsted", "stone", "queen"};
    std::uniform_int_distribution<int> count(min_words, max_words);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::string text;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        std::string word = kWords[pick(random)];
        if (i == 0 || random() % 3 == 0) {
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        }
        text += (i == 0 ? "" : " ") + word;
    }
    return text;
}

// Appends kBenchRecords records to `db` (meant to be empty) and builds its indexes. The records
// are the same in every run, whatever `views` says; `views` only adds the view code.
inline void GenerateBenchDatabase(database::Database& db, BenchViews views) {
    using namespace jk::database;
    std::mt19937 random(20240615);
    std::vector<std::string> artists;
    for (int i = 0; i < 2500; ++i) {
        artists.push_back(BenchWords(random, 1, 3) + (i % 7 == 0 ? ", The" : ""));
    }
    int made = 0;
    int album_number = 0;
    while (made < kBenchRecords) {
        const std::string& artist = artists[random() % artists.size()];
        const std::string album = BenchWords(random, 1, 4);
        const std::string genre = random() % 2 ? "Rock" : "Jazz; Blues";
        const int tracks = 8 + static_cast<int>(random() % 8);
        ++album_number;
        for (int t = 1; t <= tracks && made < kBenchRecords; ++t) {
            std::string number = std::to_string(t);
            if (number.size() < 2) {
                number.insert(number.begin(), '0');
            }
            const std::string title = BenchWords(random, 1, 5);
            const std::string key =
                std::to_string(1000000000 + album_number * 97 + t) + number + "TITLE";
            const std::string path = "/media/user/Music Collection/" + artist + "/" + album + " (" +
                                     std::to_string(1970 + album_number % 50) + ")/" + number +
                                     " - " + title + ".mp3";
            const bool my_music = views == BenchViews::kEveryTenthMyMusic && made % 10 == 0;
            TrackRecord record(std::string(kFieldCount, '\t'));
            record.SetField(AlbumArtist, artist);
            record.SetField(AlbumTitle, album);
            record.SetField(TrackNumber, number);
            record.SetField(TrackTitle, title);
            record.SetField(CatMonth, "2019" + std::string(t % 2 ? "05" : "11"));
            record.SetField(Year, std::to_string(1970 + album_number % 50));
            record.SetField(Genre, genre);
            record.SetField(DatabaseKey, key);
            record.SetField(UserViews, my_music ? "345" : "34");
            record.SetField(FileName, path);
            record.SetField(DriveType, "3");
            record.SetField(VolumeLabel, "MUSIC");
            record.SetField(FileOnline, "1");
            record.SetField(PlayingTime, std::to_string(120000 + random() % 300000));
            record.SetField(FadeOutStart, "-1");
            record.SetField(PresetVolume, "1.2345");
            record.SetField(BitRate, "192");
            record.SetField(SampleRate, "44100");
            record.SetField(Mode, "J");
            record.SetField(ID3Version, "23");
            record.SetField(PlayCount, std::to_string(random() % 40));
            db.AppendRecord(record.Line());
            ++made;
            // Every 20th record of the list is a sub-track of the one before (a live set); it
            // stays out of "My Music".
            if (made % 20 == 19 && made < kBenchRecords) {
                TrackRecord sub(record.Line());
                sub.SetField(SubTrack, "01");
                sub.SetField(DatabaseKey, key + "~st01");
                sub.SetField(FileName, "/media/user/");
                sub.SetField(TrackTitle, BenchWords(random, 2, 5));
                sub.SetField(UserViews, "34");
                db.AppendRecord(sub.Line());
                ++made;
            }
        }
    }
    db.RebuildDatabaseIndexes(true);
}

} // namespace jk::bench
