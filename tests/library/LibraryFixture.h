#pragma once

#include "database/Database.h"
#include "database/TrackRecord.h"
#include "library/GenreLists.h"
#include "library/ViewBuilder.h"
#include "library/ViewList.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace jk::library::test {

using jk::test::RecordLine;

// A database with its genre lists, view list and view builder, as the program wires them.
struct LibraryFixture {
    database::Database db{jk::test::RealClock()};
    GenreLists genres;
    ViewList views{db, genres};
    ViewBuilder builder{db, views};

    LibraryFixture() { views.ViewNamesChange(); }

    int Add(std::initializer_list<std::pair<int, std::string>> fields) {
        return db.AppendRecord(RecordLine(fields));
    }
    // The view index of the first view named `name`, or -1.
    int ViewNamed(const std::string& name) const {
        for (int i = 0; i < ViewList::kViewCount; ++i) {
            if (views.Name(i) == name) {
                return i;
            }
        }
        return -1;
    }
    // Loads view `view` in view mode `mode` (re-sorting), with no selection.
    LoadViewResult Load(int view, database::ViewMode mode = database::ViewMode::AlbumArtist,
                        const std::vector<std::string>& playlist = {}) {
        if (db.ViewMode() != mode) {
            db.SetViewMode(mode);
            db.SetSortPending(true);
        }
        return builder.LoadView(view, playlist, kNoNode);
    }
    // Keys of the records marked in view, in database order.
    std::vector<std::string> KeysInView() const {
        std::vector<std::string> keys;
        for (int i = 0; i < db.Count(); ++i) {
            if (db.HasMark(i, database::RecordMark::InView)) {
                keys.push_back(db.GetDbField(i, database::DatabaseKey));
            }
        }
        return keys;
    }
};

} // namespace jk::library::test
