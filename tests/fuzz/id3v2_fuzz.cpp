// Feeds arbitrary bytes to the ID3v2 reader as a whole file, then reads every frame the way the
// program does, so decoding, decompression and unsynchronisation see hostile input too.

#include "core/EventLog.h"
#include "metadata/Id3v2Tag.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jk::metadata::Tid3v2tag tag;
    tag.LoadFromBuffer(std::span<const std::uint8_t>(data, size), "fuzz");
    jk::metadata::TFrameIndex& frames = tag.Frames();
    for (int i = 1; i <= frames.Count(); ++i) {
        const std::string id = frames.Id(i);
        if (id == "COMM") {
            jk::metadata::CommRecord comment;
            tag.GetCommentAt(comment, i);
        } else if (id == "TXXX") {
            jk::metadata::TxxxRecord user;
            tag.GetUserText(user, "");
        } else if (!id.empty() && id[0] == 'T') {
            std::string text;
            tag.GetText(id, text);
            std::vector<std::string> values;
            tag.GetTextValues(id, values);
        } else {
            jk::metadata::Bytes raw;
            tag.GetFrameData(i, raw);
        }
    }
    return 0;
}
