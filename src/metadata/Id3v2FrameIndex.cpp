/*
 * Keeps a tag's frames in a vector addressed by 1-based index and applies the reversible content
 * transformations to them. Compress, Decompress, Unsynchronise and Resynchronise each check the
 * frame's state bits, rewrite content through the Id3v2Codec functions and then update state (and
 * data_length for compression). IDs are stored upper-cased, and Find upper-cases its argument
 * before comparing.
 */
#include "metadata/Id3v2FrameIndex.h"

#include <algorithm>

namespace jk::metadata {
namespace {

// Upper-cases only the ASCII letters a-z; every other byte is kept as it is.
std::string UpperId(std::string_view id) {
    std::string upper(id);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// zlib never expands data by more than about 1032 times; a larger claim is a forgery.
std::size_t InflateLimit(const Id3v2Frame& frame) {
    // For example, 100 bytes of content allow 100*1032+1024 = 104224 bytes; a data_length of 500
    // lowers the limit to 500, while one of 1000000 stays at 104224.
    const std::size_t by_ratio = frame.content.size() * 1032 + 1024;
    return frame.data_length != 0 ? std::min<std::size_t>(frame.data_length, by_ratio) : by_ratio;
}

// Why the content of `frame` cannot be compressed or decompressed as it is now; kTransformOk
// when nothing is in the way.
int CompressionRefusal(const Id3v2Frame& frame) {
    // Encryption is tested before unsynchronisation, so a frame with both bits set reports
    // kTransformEncrypted.
    if (frame.state & kFormatEncryption) {
        return kTransformEncrypted;
    }
    if (frame.state & kFormatUnsynchronisation) {
        return kTransformUnsynchronised;
    }
    return kTransformOk;
}

} // namespace

bool TFrameIndex::IsValidId(std::string_view id) {
    if (id.size() != 4) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::string TFrameIndex::Id(int index) const {
    return Valid(index) ? Frame(index).id : "";
}

int TFrameIndex::Find(std::string_view id, int start) const {
    const std::string upper = UpperId(id);
    // A start below 1 is treated as 1; passing the previous result plus one finds the next frame
    // with the same ID.
    for (int i = std::max(start, 1); i <= Count(); ++i) {
        if (Frame(i).id == upper) {
            return i;
        }
    }
    return 0;
}

int TFrameIndex::AddFrame(std::string_view id) {
    if (!IsValidId(id)) {
        return 0;
    }
    Id3v2Frame frame;
    frame.id = UpperId(id);
    frame.dirty = true;
    frames_.push_back(std::move(frame));
    return Count();
}

bool TFrameIndex::DeleteFrame(int index) {
    if (!Valid(index)) {
        return false;
    }
    // Later entries move down by one, so any index a caller holds past `index` now names the next
    // frame.
    frames_.erase(frames_.begin() + (index - 1));
    return true;
}

int TFrameIndex::Compress(int index, int level) {
    if (!Valid(index)) {
        return kTransformFailed;
    }
    Id3v2Frame& frame = Frame(index);
    if (const int refusal = CompressionRefusal(frame); refusal != kTransformOk) {
        return refusal;
    }
    if (frame.state & kFormatCompression) {
        return kTransformNotApplicable;
    }
    Bytes packed;
    if (!DeflateBuffer(frame.content, level, packed)) {
        return kTransformFailed;
    }
    // Records the plain size before content is replaced, so that Decompress can check the inflated
    // size against it later.
    frame.data_length = static_cast<std::uint32_t>(frame.content.size());
    frame.content = std::move(packed);
    frame.state |= kFormatCompression;
    return kTransformOk;
}

int TFrameIndex::Decompress(int index) {
    if (!Valid(index)) {
        return kTransformFailed;
    }
    Id3v2Frame& frame = Frame(index);
    if (const int refusal = CompressionRefusal(frame); refusal != kTransformOk) {
        return refusal;
    }
    if (!(frame.state & kFormatCompression)) {
        return kTransformNotApplicable;
    }
    Bytes plain;
    if (!InflateBuffer(frame.content, InflateLimit(frame), plain)) {
        // A stream cut short by our limit and a damaged one look the same: when the frame
        // claims more than zlib could ever produce, say so.
        return frame.data_length > InflateLimit(frame) ? kTransformSizeMismatch : kTransformFailed;
    }
    // A data_length of 0 means the size is unknown, so any inflated size is accepted.
    if (frame.data_length != 0 && plain.size() != frame.data_length) {
        return kTransformSizeMismatch;
    }
    frame.content = std::move(plain);
    frame.state &= static_cast<std::uint8_t>(~kFormatCompression);
    // Reset to 0 because the content is plain again and its size is simply content.size().
    frame.data_length = 0;
    return kTransformOk;
}

int TFrameIndex::Unsynchronise(int index) {
    if (!Valid(index)) {
        return kTransformFailed;
    }
    Id3v2Frame& frame = Frame(index);
    if (frame.state & kFormatUnsynchronisation) {
        return kTransformNotApplicable;
    }
    // Unlike Compress, this does not refuse compressed or encrypted content; it works on whatever
    // bytes content holds and marks the frame as unsynchronised.
    frame.content = metadata::Unsynchronise(frame.content);
    frame.state |= kFormatUnsynchronisation;
    return kTransformOk;
}

int TFrameIndex::Resynchronise(int index) {
    if (!Valid(index)) {
        return kTransformFailed;
    }
    Id3v2Frame& frame = Frame(index);
    if (!(frame.state & kFormatUnsynchronisation)) {
        return kTransformNotApplicable;
    }
    frame.content = metadata::Resynchronise(frame.content);
    frame.state &= static_cast<std::uint8_t>(~kFormatUnsynchronisation);
    return kTransformOk;
}

} // namespace jk::metadata
