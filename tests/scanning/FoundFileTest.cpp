// What a search makes of a found file, decided from the facts alone.

#include "scanning/ScanItem.h"

#include <gtest/gtest.h>

namespace jk::scanning::test {
namespace {

using Record = FoundFileFacts::Record;

TEST(FoundFileTest, TheFactsDecideWhatTheFileIs) {
    struct Case {
        const char* name;
        bool known_by_path;
        Record record;
        bool key_of_earlier_file;
        bool copy_of_holder;
        FoundFile expected;
    };
    const Case cases[] = {
        // New and known.
        {"no record has the key", false, Record::None, false, false, FoundFile::New},
        {"the record holding its path", true, Record::ThisFile, false, false, FoundFile::Known},
        {"its path on a volume mounted elsewhere", true, Record::FileGone, false, false,
         FoundFile::Known},
        {"found by its key, the record holds this path", false, Record::ThisFile, false, false,
         FoundFile::Known},
        // Moved: the record's file is gone.
        {"the record's file is gone", false, Record::FileGone, false, false, FoundFile::Moved},
        // Another file in place holds the key.
        {"a copy of the record's file in place", false, Record::OtherInPlace, false, true,
         FoundFile::Duplicate},
        {"another file of the same name and time", false, Record::OtherInPlace, false, false,
         FoundFile::OtherFile},
        {"a copy of a file found before", false, Record::None, true, true, FoundFile::Duplicate},
        {"differs from a file found before", false, Record::None, true, false,
         FoundFile::OtherFile},
        {"known by path, but a file found before has the key", true, Record::ThisFile, true, false,
         FoundFile::OtherFile},
        // A copy of the file holding the made unique key, whatever the record.
        {"a copy of a file given a unique key", false, Record::None, false, true,
         FoundFile::Duplicate},
        {"a copy of a file given a unique key, the record's file gone", false, Record::FileGone,
         false, true, FoundFile::Duplicate},
        // Not a copy of the file given a unique key: the original key is free.
        {"not a copy of a file given a unique key", false, Record::None, false, false,
         FoundFile::New},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FoundFileFacts facts;
        facts.known_by_path = c.known_by_path;
        facts.record = c.record;
        facts.key_of_earlier_file = c.key_of_earlier_file;
        facts.copy_of_holder = c.copy_of_holder;
        EXPECT_EQ(DecideFoundFile(facts), c.expected);
    }
}

} // namespace
} // namespace jk::scanning::test
