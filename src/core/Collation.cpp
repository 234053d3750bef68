#include "core/Collation.h"

#include "core/Utf8.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace jk::core {

namespace {

// The locale every thread's collator follows, and a count of its changes that tells a thread
// its collator is out of date.
std::mutex g_locale_mutex;
std::string g_locale;
bool g_locale_set = false;
std::atomic<unsigned> g_generation{1};

std::string CurrentLocale() {
    std::lock_guard lock(g_locale_mutex);
    if (!g_locale_set) {
        g_locale = CollationLocaleFromEnvironment();
        g_locale_set = true;
    }
    return g_locale;
}

// The longest plain text keyed without ICU.
constexpr std::size_t kMaxAsciiText = 96;

// Keys of plain ASCII texts made without ICU, from a table worked out once per locale. For most
// locales a plain character has one collation element whose secondary weight is the common one:
// the key of such a text is then the primaries of its characters one after the other, followed
// by a tail that depends only on the number of characters (the common secondaries, counted).
// Characters that take part in a contraction or an expansion of the locale ("ch" in Czech), or
// whose key has any other form, are left to ICU; the table is checked against ICU on every pair
// of the characters it takes and used only when all agree.
struct AsciiKeys {
    std::array<std::string, 128> primaries; // empty: the character is left to ICU
    std::vector<std::string> tails;         // tails[n]: from the level separator to the 00
    // True when no two characters taken other than 'A'..'Z' share their primaries, nor do any
    // one's begin another's: the key of a folded plain text then tells the text itself.
    bool tells_text = false;
};

std::string IcuKey(UCollator* collator, std::u16string_view text) {
    std::string key(4 * text.size() + 16, '\0');
    auto get = [&] {
        return ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.data()),
                               static_cast<int32_t>(text.size()),
                               reinterpret_cast<uint8_t*>(key.data()),
                               static_cast<int32_t>(key.size()));
    };
    int32_t size = get();
    if (static_cast<std::size_t>(size) > key.size()) {
        key.resize(static_cast<std::size_t>(size));
        size = get();
    }
    key.resize(static_cast<std::size_t>(std::max(size, 0)));
    return key;
}

// Marks the ASCII characters in `set` and those of its strings made only of ASCII characters
// as left to ICU.
void LeaveToIcu(const USet* set, AsciiKeys& keys) {
    const int32_t items = uset_getItemCount(set);
    for (int32_t n = 0; n < items; ++n) {
        UChar32 start = 0;
        UChar32 end = 0;
        UChar text[64];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(set, n, &start, &end, text, 64, &status);
        if (length == 0) {
            for (UChar32 c = start; c <= end && c < 128; ++c) {
                keys.primaries[static_cast<std::size_t>(c)].clear();
            }
        } else if (U_FAILURE(status)) {
            keys.primaries = {}; // a string too long to read: take nothing
        } else if (std::all_of(text, text + length, [](UChar c) { return c < 128; })) {
            // Only a contraction of plain characters can occur in a plain text.
            for (int32_t k = 0; k < length; ++k) {
                keys.primaries[text[k]].clear();
            }
        }
    }
}

// The table for `collator`, or null when ICU's keys do not have the expected form.
std::shared_ptr<const AsciiKeys> MakeAsciiKeys(UCollator* collator) {
    auto keys = std::make_shared<AsciiKeys>();
    // The form of a plain character's key: its primaries, then the tail of one character.
    const std::string one = IcuKey(collator, u"a");
    const std::size_t separator = one.find('\x01');
    if (separator == std::string::npos || separator == 0) {
        return nullptr;
    }
    const std::string one_tail = one.substr(separator);
    for (char16_t c = 1; c < 128; ++c) {
        const std::string key = IcuKey(collator, std::u16string(1, c));
        const std::size_t at = key.find('\x01');
        if (at != std::string::npos && at > 0 &&
            key.compare(at, std::string::npos, one_tail) == 0) {
            keys->primaries[c] = key.substr(0, at);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &status);
    if (U_FAILURE(status)) {
        keys->primaries = {};
    }
    LeaveToIcu(contractions, *keys);
    LeaveToIcu(expansions, *keys);
    uset_close(contractions);
    uset_close(expansions);
    // The tails, from texts of n times one character taken (whose primaries must simply
    // repeat).
    std::u16string taken;
    for (char16_t c = 1; c < 128; ++c) {
        if (!keys->primaries[c].empty()) {
            taken += c;
        }
    }
    if (taken.empty()) {
        return nullptr;
    }
    const std::string& base = keys->primaries[taken.front()];
    for (std::size_t n = 0; n <= kMaxAsciiText; ++n) {
        const std::string key = IcuKey(collator, std::u16string(n, taken.front()));
        std::string primaries;
        for (std::size_t k = 0; k < n; ++k) {
            primaries += base;
        }
        if (key.compare(0, primaries.size(), primaries) != 0) {
            return nullptr;
        }
        keys->tails.push_back(key.substr(primaries.size()));
    }
    // Every pair of the characters taken, and longer texts, as ICU keys them.
    auto agrees = [&](const std::u16string& text) {
        std::string key;
        for (const char16_t c : text) {
            key += keys->primaries[c];
        }
        key += keys->tails[text.size()];
        return key == IcuKey(collator, text);
    };
    for (const char16_t first : taken) {
        for (const char16_t second : taken) {
            if (!agrees(std::u16string{first, second})) {
                return nullptr;
            }
        }
    }
    for (std::size_t n = 3; n <= kMaxAsciiText; n += 7) {
        std::u16string text;
        for (std::size_t k = 0; k < n; ++k) {
            text += taken[(k * 31 + n * 7) % taken.size()];
        }
        if (!agrees(text)) {
            return nullptr;
        }
    }
    keys->tells_text = true;
    for (const char16_t first : taken) {
        for (const char16_t second : taken) {
            const bool capitals =
                (first >= u'A' && first <= u'Z') || (second >= u'A' && second <= u'Z');
            if (first != second && !capitals &&
                keys->primaries[second].compare(0, keys->primaries[first].size(),
                                                keys->primaries[first]) == 0) {
                keys->tells_text = false;
            }
        }
    }
    return keys;
}

// The table of the locale of `generation`, made by the first thread that asks (under the lock).
std::shared_ptr<const AsciiKeys> SharedAsciiKeys(unsigned generation, UCollator* collator) {
    static std::mutex mutex;
    static unsigned made_for = 0;
    static std::shared_ptr<const AsciiKeys> keys;
    std::lock_guard lock(mutex);
    if (made_for != generation) {
        keys = MakeAsciiKeys(collator);
        made_for = generation;
    }
    return keys;
}

// One thread's collator and the room it converts texts in.
class ThreadCollator {
public:
    ThreadCollator() = default;
    ThreadCollator(const ThreadCollator&) = delete;
    ThreadCollator& operator=(const ThreadCollator&) = delete;
    ~ThreadCollator() { Close(); }

    // The collator for the current locale; null only when ICU cannot open even the root one.
    UCollator* Get() {
        const unsigned generation = g_generation.load(std::memory_order_acquire);
        if (generation != generation_) {
            Close();
            generation_ = generation;
            const std::string locale = CurrentLocale();
            UErrorCode status = U_ZERO_ERROR;
            collator_ = ucol_open(locale.c_str(), &status);
            if (U_FAILURE(status)) {
                Close();
                status = U_ZERO_ERROR;
                collator_ = ucol_open("", &status);
                if (U_FAILURE(status)) {
                    Close();
                }
            }
            if (collator_ != nullptr) {
                // Secondary strength: accents count, case does not.
                ucol_setStrength(collator_, UCOL_SECONDARY);
                ascii_ = SharedAsciiKeys(generation, collator_);
            }
        }
        return collator_;
    }

    // Writes the key of `text` when it is plain ASCII the table takes and fits in `room`;
    // returns its size, or 0 when the text is left to ICU.
    std::size_t AsciiKey(std::string_view text, char* out, std::size_t room,
                         bool* tells_text = nullptr) const {
        if (ascii_ == nullptr || text.size() > kMaxAsciiText) {
            return 0;
        }
        if (tells_text != nullptr) {
            *tells_text = ascii_->tells_text;
        }
        const AsciiKeys& keys = *ascii_;
        std::size_t size = keys.tails[text.size()].size();
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 128 || keys.primaries[byte].empty()) {
                return 0;
            }
            size += keys.primaries[byte].size();
        }
        if (size <= room) {
            for (const char c : text) {
                const std::string& primary = keys.primaries[static_cast<unsigned char>(c)];
                out = std::copy(primary.begin(), primary.end(), out);
            }
            const std::string& tail = keys.tails[text.size()];
            std::copy(tail.begin(), tail.end(), out);
        }
        return size;
    }

    // `text` as UTF-16, invalid bytes as U+FFFD; valid until the next call.
    const std::vector<UChar>& Utf16(std::string_view text, int32_t& length) {
        if (utf16_.size() < text.size() + 1) {
            utf16_.resize(text.size() + 1); // never more UTF-16 units than UTF-8 bytes
        }
        UErrorCode status = U_ZERO_ERROR;
        length = 0;
        u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length,
                             text.data(), static_cast<int32_t>(text.size()), kReplacementChar,
                             nullptr, &status);
        if (U_FAILURE(status)) {
            length = 0;
        }
        return utf16_;
    }

private:
    void Close() {
        if (collator_ != nullptr) {
            ucol_close(collator_);
            collator_ = nullptr;
        }
        ascii_.reset();
    }

    UCollator* collator_ = nullptr;
    std::shared_ptr<const AsciiKeys> ascii_;
    unsigned generation_ = 0;
    std::vector<UChar> utf16_;
};

ThreadCollator& Collator() {
    thread_local ThreadCollator collator;
    return collator;
}

// Bytes of the mark of the folded text in a sort piece that needs one.
constexpr std::size_t kTextMarkBytes = 8;

// The value past Unicode an invalid byte is folded to (after every character, as
// CompareIgnoreCase ranks it).
constexpr char32_t kInvalidByteBase = 0x110000;

} // namespace

std::string CollationLocaleFromEnvironment() {
    std::string value;
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* set = std::getenv(name);
        if (set != nullptr && *set != '\0') {
            value = set;
            break;
        }
    }
    value = value.substr(0, value.find_first_of(".@"));
    if (value == "C" || value == "POSIX") {
        value.clear();
    }
    return value;
}

std::string CollationLocale() {
    return CurrentLocale();
}

void SetCollationLocale(std::string_view locale) {
    {
        std::lock_guard lock(g_locale_mutex);
        g_locale = std::string(locale);
        g_locale_set = true;
    }
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::size_t CollationKey(std::string_view text, char* out, std::size_t room) {
    ThreadCollator& thread = Collator();
    UCollator* const collator = thread.Get();
    if (collator == nullptr) {
        // Without ICU data every text gets the same key; the folded text then decides.
        if (room >= 1) {
            out[0] = '\0';
        }
        return 1;
    }
    if (const std::size_t size = thread.AsciiKey(text, out, room); size > 0) {
        return size;
    }
    int32_t length = 0;
    const std::vector<UChar>& utf16 = thread.Utf16(text, length);
    const int32_t size =
        ucol_getSortKey(collator, utf16.data(), length, reinterpret_cast<uint8_t*>(out),
                        static_cast<int32_t>(std::min<std::size_t>(room, INT32_MAX)));
    return static_cast<std::size_t>(std::max(size, 1));
}

std::string IcuCollationKey(std::string_view text) {
    ThreadCollator& thread = Collator();
    UCollator* const collator = thread.Get();
    if (collator == nullptr) {
        return std::string(1, '\0');
    }
    int32_t length = 0;
    const std::vector<UChar>& utf16 = thread.Utf16(text, length);
    return IcuKey(collator, std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()),
                                                static_cast<std::size_t>(length)));
}

bool PlainCharactersKeyedWithoutIcu() {
    ThreadCollator& thread = Collator();
    thread.Get();
    char out[64];
    return thread.AsciiKey("a", out, sizeof out) > 0;
}

namespace {

// Appends what `write(buffer, room)` writes to `out`, first into `room` bytes, then, when it
// asks for more (by returning a larger size), again into as many as it asked for.
template <typename Write> void AppendWritten(std::string& out, std::size_t room, Write write) {
    const std::size_t start = out.size();
    out.resize(start + room);
    std::size_t size = write(out.data() + start, room);
    if (size > room) {
        room = size;
        out.resize(start + room);
        size = write(out.data() + start, room);
    }
    out.resize(start + size);
}

} // namespace

void AppendCollationKey(std::string& out, std::string_view text) {
    // Keys run to a few bytes per character.
    AppendWritten(out, 3 * text.size() + 16, [text](char* buffer, std::size_t room) {
        return CollationKey(text, buffer, room);
    });
}

void AppendFoldedForSort(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char ch = DecodeUtf8Char(text, pos);
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte == 0) {
            out += '\0';
            out += '\x01';
        } else {
            // Written as UTF-8 would write it, also past U+10FFFF: byte order is value order.
            const char32_t value = ch.valid ? FoldCase(ch.code_point) : kInvalidByteBase + byte;
            if (value < 0x80) {
                out += static_cast<char>(value);
            } else if (value < 0x800) {
                out += static_cast<char>(0xC0 | (value >> 6));
                out += static_cast<char>(0x80 | (value & 0x3F));
            } else if (value < 0x10000) {
                out += static_cast<char>(0xE0 | (value >> 12));
                out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (value & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (value >> 18));
                out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (value & 0x3F));
            }
        }
        pos += ch.length;
    }
}

std::size_t SortPiece(std::string_view folded, char* out, std::size_t room) {
    ThreadCollator& thread = Collator();
    thread.Get();
    bool tells_text = false;
    if (const std::size_t size = thread.AsciiKey(folded, out, room, &tells_text);
        size > 0 && tells_text) {
        return size;
    }
    // A mark of the folded text after the key, so that texts the key does not tell apart still
    // differ and keep one order: eight bytes of its hash, each with the high bit set so that no
    // mark begins with a tab or a key's 00.
    const std::size_t key = CollationKey(folded, out, room);
    const std::size_t size = key + kTextMarkBytes;
    if (size <= room) {
        std::uint64_t hash = std::hash<std::string_view>{}(folded);
        for (std::size_t k = 0; k < kTextMarkBytes; ++k) {
            out[key + k] = static_cast<char>(0x80 | (hash & 0x7F));
            hash >>= 7;
        }
    }
    return size;
}

void AppendSortPiece(std::string& out, std::string_view folded) {
    AppendWritten(out, 4 * folded.size() + 16, [folded](char* buffer, std::size_t room) {
        return SortPiece(folded, buffer, room);
    });
}

std::string DisplaySortKey(std::string_view text) {
    std::string folded;
    AppendFoldedForSort(folded, text);
    std::string key;
    AppendSortPiece(key, folded);
    return key;
}

int CompareForDisplay(std::string_view a, std::string_view b) {
    return DisplaySortKey(a).compare(DisplaySortKey(b));
}

} // namespace jk::core
