#pragma once

#include <cstdint>

// Result codes of the ID3v2 reader and writer. A code is 16 bits: the high byte names the error
// (0 = success), the low byte carries warning bits that are kept alongside an error or a success.

namespace jk::metadata {

using Id3Result = std::uint16_t;

inline constexpr Id3Result kId3Ok = 0x0000;

// Errors (high byte).
inline constexpr Id3Result kId3FileMissing = 0x0100;      // missing or could not be opened
inline constexpr Id3Result kId3FileLocked = 0x0200;       // not writable (saving)
inline constexpr Id3Result kId3ReadError = 0x0300;        // read failed
inline constexpr Id3Result kId3WriteError = 0x0400;       // write failed (nothing was changed)
inline constexpr Id3Result kId3IoError = 0x0500;          // other input/output error
inline constexpr Id3Result kId3OffsetBeyondEnd = 0x0800;  // tag offset at or past the file end
inline constexpr Id3Result kId3NoTag = 0x1000;            // no valid "ID3" header
inline constexpr Id3Result kId3BadVersion = 0x1100;       // not 2.3/2.4, or revision refused
inline constexpr Id3Result kId3SaveRevision = 0x1200;     // saving with a non-zero revision
inline constexpr Id3Result kId3TagBeyondEnd = 0x2000;     // tag size runs past the file end
inline constexpr Id3Result kId3BadFrameId = 0x2100;       // frame ID not four A-Z / 0-9
inline constexpr Id3Result kId3TagTooLarge = 0x2200;      // tag to write exceeds 256 MiB
inline constexpr Id3Result kId3EncryptionChange = 0xC000; // saving would add/remove encryption
inline constexpr Id3Result kId3GroupingChange = 0xC100;   // saving would add/remove grouping
inline constexpr Id3Result kId3NoDataLength = 0xC200;     // encrypted 2.4 frame needs a length
inline constexpr Id3Result kId3NothingToSave = 0xFD00;    // no frames left to write
inline constexpr Id3Result kId3Corrupt = 0xFE00; // inconsistent sizes, or save after failed load

// Warning bits (low byte).
inline constexpr Id3Result kId3WarnPaddingMismatch = 0x04; // measured != 2.3 extended header's
inline constexpr Id3Result kId3WarnFlagDropped = 0x08;     // a frame flag dropped while saving
inline constexpr Id3Result kId3WarnRevision = 0x10;        // revision byte is not 0
inline constexpr Id3Result kId3WarnExtendedFlags = 0x40;   // undefined extended-header flags
inline constexpr Id3Result kId3WarnHeaderFlags = 0x80;     // undefined header flag bits

// True when the code carries an error (the high byte is not 0).
constexpr bool IsId3Error(Id3Result code) {
    return (code & 0xFF00) != 0;
}

// The error part of a code (warning bits removed).
constexpr Id3Result Id3Error(Id3Result code) {
    return code & 0xFF00;
}

// Codes returned by the frame access methods (GetText, SetComment, ...).
inline constexpr int kFrameOk = 0;
inline constexpr int kFrameNotFound = 1;
inline constexpr int kFrameEmpty = 2;            // empty content, or text starts past the end
inline constexpr int kFrameBadId = 3;            // not a frame of the wanted kind
inline constexpr int kFrameBadCharacter = 4;     // text stopped at an undecodable character
inline constexpr int kFrameBadEncoding = 5;      // encoding byte not 0..3 (setters: 6)
inline constexpr int kFrameBadEncodingSet = 6;   // setter given an encoding above 3
inline constexpr int kFrameBadLanguage = 7;      // setter given a language character below 32
inline constexpr int kFrameControlCharacter = 8; // text held a stray control character
inline constexpr int kFrameEncrypted = 9;        // encrypted content cannot be read
inline constexpr int kFrameBadCompression = 10;  // compressed content does not inflate
inline constexpr int kFrameDeleted = 255;        // setter deleted the frame (empty text)

} // namespace jk::metadata
