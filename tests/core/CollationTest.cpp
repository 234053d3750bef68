#include "core/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace jk::core {
namespace {

// Sets the collation locale for one test and puts the previous one back.
class CollationTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = CollationLocale(); }
    void TearDown() override { SetCollationLocale(saved_); }

    static std::vector<std::string> Sorted(std::vector<std::string> names) {
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) {
                             return DisplaySortKey(a) < DisplaySortKey(b);
                         });
        return names;
    }

private:
    std::string saved_;
};

struct LocaleOrder {
    std::string locale;
    std::vector<std::string> expected; // the order the locale's readers expect
};

// Names from several languages, each table in the order a reader of that language expects; every
// table is shuffled (reversed and rotated) and sorted again.
TEST_F(CollationTest, SortsNamesAsTheLocaleReads) {
    const std::vector<LocaleOrder> cases = {
        {"en_US",
         {"!!! (Chk Chk Chk)",
          "(Untitled)",
          "10 Years",
          "2 Unlimited",
          "ABBA",
          "Arzte",
          "Ärzte",
          "Arzu",
          "Åsa",
          "Dážď",
          "Dust Road Home",
          "Été Indien",
          "Iceland",
          "Ísland í Nótt",
          "Izmir",
          "Ölfusá",
          "Ostrava",
          "Strasse",
          "Straße",
          "Strauss",
          "Zlatá Hodina",
          "Ария",
          "Кино",
          "さくら",
          "東京"}},
        // Swedish: å, ä and ö are letters of their own after z.
        {"sv_SE",
         {"(Untitled)", "10 Years", "Arzte", "Arzu", "Dážď", "Dust Road Home", "Été Indien",
          "Ísland í Nótt", "Ostrava", "Zlatá Hodina", "Åsa", "Ärzte", "Ölfusá", "Кино"}},
        // German: umlauts sort with their base letter, ß as ss.
        {"de_DE",
         {"Arzte", "Ärzte", "Arzu", "Ölfusá", "Ostrava", "Strasse", "Straße", "Strauss",
          "Zlatá Hodina"}},
        // Czech: č after c, ch after h, ř after r.
        {"cs_CZ",
         {"Cyklus", "Čas", "Dážď", "Dust Road Home", "Hrad", "Chata", "Id", "Rock", "Řeka",
          "Zlatá Hodina"}},
        // Icelandic: í is a letter of its own after i.
        {"is_IS", {"Iceland", "Izmir", "Ísland í Nótt", "Zlatá Hodina"}},
    };
    for (const LocaleOrder& c : cases) {
        SetCollationLocale(c.locale);
        std::vector<std::string> shuffled(c.expected.rbegin(), c.expected.rend());
        std::rotate(shuffled.begin(), shuffled.begin() + shuffled.size() / 3, shuffled.end());
        EXPECT_EQ(Sorted(shuffled), c.expected) << "locale " << c.locale;
    }
}

TEST_F(CollationTest, IgnoresCaseButCountsAccents) {
    for (const char* locale : {"", "en_US", "de_DE", "sv_SE"}) {
        SetCollationLocale(locale);
        EXPECT_EQ(CompareForDisplay("ABBA", "abba"), 0) << locale;
        EXPECT_EQ(CompareForDisplay("ÉTÉ INDIEN", "été indien"), 0) << locale;
        EXPECT_EQ(CompareForDisplay("Кино", "КИНО"), 0) << locale;
        EXPECT_LT(CompareForDisplay("Ete", "Été"), 0) << locale;
        EXPECT_GT(CompareForDisplay("Été", "ete"), 0) << locale;
        // Texts the collation takes as equal still differ and keep one order.
        EXPECT_LT(CompareForDisplay("Strasse", "Straße"), 0) << locale;
        EXPECT_NE(CompareForDisplay("A\x01", "A"), 0) << locale;
        std::string key;
        AppendCollationKey(key, "ABBA");
        std::string lower;
        AppendCollationKey(lower, "abba");
        EXPECT_EQ(key, lower) << locale;
    }
}

TEST_F(CollationTest, KeysEndWithTheirOnlyZeroByteSoFieldsOrderAsPairs) {
    SetCollationLocale("en_US");
    for (const std::string& text :
         std::vector<std::string>{"", "a", "Zlatá Hodina", "東京", std::string("x\0y", 3)}) {
        std::string key;
        AppendCollationKey(key, text);
        ASSERT_FALSE(key.empty());
        EXPECT_EQ(key.back(), '\0');
        EXPECT_EQ(key.find('\0'), key.size() - 1) << text;
    }
    // (field, rest): "Ab" + "c" comes before "Abc" + "" though the joined texts are equal.
    auto pair_key = [](std::string_view first, std::string_view second) {
        std::string key;
        AppendCollationKey(key, first);
        AppendCollationKey(key, second);
        return key;
    };
    EXPECT_LT(pair_key("Ab", "z"), pair_key("Abc", "a"));
    EXPECT_LT(pair_key("Ab", "c"), pair_key("Abc", ""));
    // A small room is told the size it needs.
    char small[2];
    const std::size_t size = CollationKey("Zlatá Hodina", small, sizeof small);
    EXPECT_GT(size, sizeof small);
    std::string room(size, 'x');
    EXPECT_EQ(CollationKey("Zlatá Hodina", room.data(), room.size()), size);
    std::string appended;
    AppendCollationKey(appended, "Zlatá Hodina");
    EXPECT_EQ(room, appended);
}

// Plain texts are keyed from a table of their characters: the keys must be ICU's, in locales with
// contractions of plain letters ("ch", "aa", "cs", "ll") as well.
TEST_F(CollationTest, PlainTextsGetIcusKeys) {
    std::vector<std::string> texts = {"a",     "ab",    "chata", "hrad",  "aaron",  "csak",
                                      "llama", "dzwon", "i-j k", "Ab Cd", "x--y..", "(1999)"};
    const std::string characters = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abchlsxyz{|}~";
    for (std::size_t n = 1; n <= 120; n += 7) {
        std::string text;
        for (std::size_t k = 0; k < n; ++k) {
            text += characters[(k * 13 + n) % characters.size()];
        }
        texts.push_back(text);
    }
    for (const char* locale : {"", "en_US", "sv_SE", "de_DE", "cs_CZ", "da_DK", "hu_HU", "es_ES",
                               "is_IS", "ja_JP", "tr_TR", "fr_CA", "xx_YY"}) {
        SetCollationLocale(locale);
        for (const std::string& text : texts) {
            std::string key;
            AppendCollationKey(key, text);
            EXPECT_EQ(key, IcuCollationKey(text)) << locale << ": " << text;
        }
    }
    SetCollationLocale("en_US");
    EXPECT_TRUE(PlainCharactersKeyedWithoutIcu());
}

TEST_F(CollationTest, InvalidBytesNeitherBreakNorMergeTexts) {
    SetCollationLocale("en_US");
    const std::string bad1 = "Abc\xFF";
    const std::string bad2 = "Abc\xFE";
    EXPECT_NE(CompareForDisplay(bad1, bad2), 0);
    EXPECT_GT(CompareForDisplay(bad1, "Abc"), 0);
    EXPECT_EQ(CompareForDisplay(bad1, "ABC\xFF"), 0);
    EXPECT_LT(CompareForDisplay("Abc\xC3", "Abd"), 0); // a cut character is U+FFFD
}

TEST_F(CollationTest, LocaleComesFromTheEnvironment) {
    struct Case {
        const char* lc_all;
        const char* lc_collate;
        const char* lang;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, "sv_SE.UTF-8", "sv_SE"},
        {nullptr, "de_DE.UTF-8", "sv_SE.UTF-8", "de_DE"},
        {"cs_CZ.utf8", "de_DE.UTF-8", "sv_SE.UTF-8", "cs_CZ"},
        {"", "", "fr_FR@euro", "fr_FR"},
        {nullptr, nullptr, "C.UTF-8", ""},
        {"POSIX", nullptr, "sv_SE.UTF-8", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    const char* const names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    std::vector<std::string> saved;
    std::vector<bool> was_set;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        was_set.push_back(value != nullptr);
        saved.emplace_back(value != nullptr ? value : "");
    }
    for (const Case& c : cases) {
        const char* values[] = {c.lc_all, c.lc_collate, c.lang};
        for (int n = 0; n < 3; ++n) {
            if (values[n] != nullptr) {
                setenv(names[n], values[n], 1);
            } else {
                unsetenv(names[n]);
            }
        }
        EXPECT_EQ(CollationLocaleFromEnvironment(), c.expected) << c.lang;
    }
    for (int n = 0; n < 3; ++n) {
        if (was_set[static_cast<std::size_t>(n)]) {
            setenv(names[n], saved[static_cast<std::size_t>(n)].c_str(), 1);
        } else {
            unsetenv(names[n]);
        }
    }
}

TEST_F(CollationTest, ThreadsSortAlikeAndFollowALocaleChange) {
    SetCollationLocale("sv_SE");
    const std::vector<std::string> names = {"Ölfusá", "Zlatá Hodina", "Åsa", "Arzu", "Ärzte"};
    std::vector<std::string> keys_here;
    for (const std::string& name : names) {
        keys_here.push_back(DisplaySortKey(name));
    }
    std::vector<std::string> keys_there;
    std::thread other([&] {
        for (int round = 0; round < 50; ++round) {
            keys_there.clear();
            for (const std::string& name : names) {
                keys_there.push_back(DisplaySortKey(name));
            }
        }
    });
    other.join();
    EXPECT_EQ(keys_here, keys_there);
    SetCollationLocale("de_DE");
    EXPECT_LT(DisplaySortKey("Ärzte"), DisplaySortKey("Arzu")); // no longer after z
}

} // namespace
} // namespace jk::core
