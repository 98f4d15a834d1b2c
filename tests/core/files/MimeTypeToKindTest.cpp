// The file kind of a MIME text from another client: the first listed type that begins it.
#include "core/files/MimeTypeToKind.h"

#include <gtest/gtest.h>

TEST(MimeTypeToKindTest, TheFirstTypeThatBeginsTheTextGivesTheKind) {
    const struct {
        const char* mimeType;
        int kind;
    } cases[] = {
        {"image", 1},
        {"image/jpeg", 1},
        {"IMAGE/PNG", 1},
        {"audio/speex", 2},
        {"Audio/Speex; rate=16000", 2},
        {"audio", 3},
        {"audio/ogg", 3},
        {"audio/speex-wb", 3},  // another audio type, not the clip codec
        {"video/mp4", 4},
        {"zipmsg", 5},
        {"imagery", 0},
        {"application/zip", 0},
        {"file", 0},
        {" image", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MimeTypeToKind(c.mimeType), c.kind) << '"' << c.mimeType << '"';
}
