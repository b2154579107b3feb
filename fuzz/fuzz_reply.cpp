// Any bytes a controller or a serial line may deliver: the envelope decoder
// fed in two chunks must equal one feed, and reading a reply must never fail.

#include "protocol/Reply.h"
#include "protocol/SerialEnvelope.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    std::vector<std::uint8_t> whole;
    TEnvelopeDecoder().Feed(bytes, whole);
    std::vector<std::uint8_t> split;
    TEnvelopeDecoder decoder;
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    decoder.Feed(bytes.first(cut), split);
    decoder.Feed(bytes.subspan(cut), split);
    if (whole != split)
        std::abort();

    for (TLinkKind kind : {TLinkKind::Ethernet, TLinkKind::USB}) {
        const TReplyDescription reply = ReadReply(bytes, kind, size % 2 == 0);
        if (reply.ProgramWords.size() * 4 > size)
            std::abort();
    }
    return 0;
}
