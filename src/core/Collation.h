#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The order texts are shown in: the user's language's collation (ICU), with case ignored and
// accents counted, so that "Été" sorts with the e's in French and "Ö" after "Z" in Swedish.
//
// Sorts turn each text once into a sort key whose plain byte order (memcmp, a key before every
// longer key it begins) is that order, then compare bytes. Every function here may be called from
// any thread at the same time: each thread keeps its own collator, reopened after the locale
// changes.

namespace jk::core {

// The locale the environment asks to sort in: LC_ALL, else LC_COLLATE, else LANG (the first
// that is set and not empty), without its character set or modifier ("sv_SE.UTF-8" gives
// "sv_SE"). "C", "POSIX" and no setting at all give "" (the root collation, the same for every
// language).
std::string CollationLocaleFromEnvironment();

// The locale sorting follows; until SetCollationLocale is called, the environment's.
std::string CollationLocale();
// Makes sorting follow `locale` ("de_DE", "sv", "" for the root collation). A name ICU does not
// know falls back to its language, then to the root collation. Call it between sorts: keys
// made while it changes may follow either locale.
void SetCollationLocale(std::string_view locale);

// Appends the collation key of UTF-8 `text`: non-empty, ending with the only 00 byte it holds,
// so that the key of a field followed by more keys orders as (field, rest). Invalid bytes
// collate as U+FFFD. Texts equal ignoring case get equal keys; so may texts that differ only in
// characters the collation ignores (control characters) or in width variants.
void AppendCollationKey(std::string& out, std::string_view text);
// The same into a caller's buffer: writes the key when it fits in `room` bytes and returns its
// size either way (call again with more room when the result is larger than `room`).
std::size_t CollationKey(std::string_view text, char* out, std::size_t room);

// The key of `text` as ICU alone makes it. Plain ASCII texts are usually keyed from a table of
// their characters' keys, made and checked against ICU once per locale; this is what the table
// must agree with.
std::string IcuCollationKey(std::string_view text);
// True when the current locale's plain characters are keyed from the table.
bool PlainCharactersKeyedWithoutIcu();

// Appends `text` folded for sorting: each character as its case-folded code point in UTF-8
// form (so that byte order is code point order), each invalid byte as a value past Unicode in
// the same four-byte form (after every character, as CompareIgnoreCase ranks it), NUL as 00 01.
// Texts equal ignoring case, and only those, fold alike.
void AppendFoldedForSort(std::string& out, std::string_view text);
// Appends the sort piece of `folded` (a text folded as above): texts equal ignoring case make
// equal pieces, ordered by the collation; texts the collation cannot tell apart still differ and
// sort in a fixed order. A piece is the collation key alone where the key tells the text (most
// plain ASCII texts), else the key followed by an eight-byte mark of `folded` (from its hash,
// every byte at least 0x80: two different texts share a piece only if their keys and 56-bit
// marks both agree). No piece begins with another piece and a tab, so a tab after each piece
// keeps the fields of a sort text apart.
void AppendSortPiece(std::string& out, std::string_view folded);
// The same into a caller's buffer, as CollationKey does.
std::size_t SortPiece(std::string_view folded, char* out, std::size_t room);

// The sort piece of a text shown in a list, folded first.
std::string DisplaySortKey(std::string_view text);

// Negative, 0 or positive as `a` orders before, with or after `b` by their DisplaySortKey.
int CompareForDisplay(std::string_view a, std::string_view b);

} // namespace jk::core
