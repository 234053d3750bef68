// The ID3v1 reader, the genre matching of the writer and the genre list parser over arbitrary
// bytes.

#include "metadata/GenreList.h"
#include "metadata/Id3v1Tag.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const jk::metadata::GenreList kBuiltIn = jk::metadata::GenreList::BuiltIn();

    jk::metadata::TID3v1Tag tag;
    tag.Decode(data, size);
    tag.GenreName();

    jk::metadata::TMyMpegInfo record;
    jk::metadata::ReadID3v1FromMemory(data, size, record, kBuiltIn);
    // What was read is written back the way the tag writer would.
    jk::metadata::BuildID3v1Tag(record, kBuiltIn);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    jk::metadata::GenreNumberForText(text, kBuiltIn);
    jk::metadata::GenreList list;
    if (list.LoadFromText(text)) {
        list.SortedNames();
        list.NumberOf(text.substr(0, 20));
        record.genre = std::string(text.substr(0, 40));
        jk::metadata::BuildID3v1Tag(record, list);
    }
    return 0;
}
