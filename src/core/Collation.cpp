#include "core/Collation.h"

#include "core/Utf8.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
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
            }
        }
        return collator_;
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
    }

    UCollator* collator_ = nullptr;
    unsigned generation_ = 0;
    std::vector<UChar> utf16_;
};

ThreadCollator& Collator() {
    thread_local ThreadCollator collator;
    return collator;
}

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
    int32_t length = 0;
    const std::vector<UChar>& utf16 = thread.Utf16(text, length);
    const int32_t size =
        ucol_getSortKey(collator, utf16.data(), length, reinterpret_cast<uint8_t*>(out),
                        static_cast<int32_t>(std::min<std::size_t>(room, INT32_MAX)));
    return static_cast<std::size_t>(std::max(size, 1));
}

void AppendCollationKey(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    // Keys run to a few bytes per character.
    std::size_t room = 3 * text.size() + 16;
    out.resize(start + room);
    std::size_t size = CollationKey(text, out.data() + start, room);
    if (size > room) {
        room = size;
        out.resize(start + room);
        size = CollationKey(text, out.data() + start, room);
    }
    out.resize(start + size);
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

void AppendSortPiece(std::string& out, std::string_view folded) {
    AppendCollationKey(out, folded);
    out += folded;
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
