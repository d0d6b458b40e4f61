// The wire records a terminal sends: every configuration and information block, the network
// record of the 0x1001 reply, event records, templates, trace results, the access-control set
// and the RS485 test record. The first input byte chooses the record; the rest, zero-filled or
// cut to the record's size, is decoded, encoded and decoded again.

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/result_codes.h"
#include "fuzz_support.h"
#include "link/records/config_blocks.h"
#include "link/records/diagnostic_records.h"
#include "link/records/event_record.h"
#include "link/records/network_record.h"

namespace orvane::fuzz {
namespace {

template <std::size_t N> std::array<std::uint8_t, N> Sized(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

// A text decoded from a fixed field ends at its NUL and fits the field.
void CheckText(const std::string& text, std::size_t field) {
    FUZZ_CHECK(text.size() <= field);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
}

// Blocks that keep their bytes: encoding what was decoded gives back the bytes, and decoding
// those gives the same fields.
template <typename Block, typename Fields>
void RoundTrip(std::span<const std::uint8_t> bytes, Fields fields) {
    const auto raw = Sized<Block::kSize>(bytes);
    const Block first = Block::Decode(raw);
    const auto encoded = first.Encode();
    FUZZ_CHECK(encoded.size() == Block::kSize);
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), raw.begin()));
    const Block second =
        Block::Decode(std::span<const std::uint8_t, Block::kSize>(encoded.data(), Block::kSize));
    FUZZ_CHECK(fields(first) == fields(second));
}

void SystemBlock(std::span<const std::uint8_t> bytes, bool familyC) {
    const auto fields = [](const SystemBlockFields& b) {
        return std::tuple(b.dhcp, b.gateway, b.subnetMask, b.serverAddress, b.serverPort,
                          b.serverMode, b.timeSync, b.rs485Mode);
    };
    if (familyC)
        RoundTrip<SystemBlock112>(bytes, fields);
    else
        RoundTrip<SystemBlock80>(bytes, fields);
}

} // namespace
} // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    Reader in(std::span(data, size));
    const std::uint8_t which = in.U8() % 13;
    const auto bytes = in.Rest();
    switch (which) {
    case 0:
        RoundTrip<NetworkBlock16>(bytes, [](const NetworkBlock16& b) {
            CheckText(b.gateway, NetworkBlock16::kTextField);
            CheckText(b.subnetMask, NetworkBlock16::kTextField);
            CheckText(b.serverAddress, NetworkBlock16::kTextField);
            return std::tuple(b.dhcp, b.tcpPort, b.gateway, b.subnetMask, b.serverAddress,
                              b.serverMode, b.serverPort, b.timeSync);
        });
        break;
    case 1: {
        const auto b = InfoBlock65::Decode(Sized<InfoBlock65::kSize>(bytes));
        CheckText(b.macText, 32);
        CheckText(b.model, 48);
        CheckText(b.firmware, InfoBlock65::kSize - 84);
        break;
    }
    case 2: {
        const auto b = InfoBlock81::Decode(Sized<InfoBlock81::kSize>(bytes));
        CheckText(b.firmware, 16);
        CheckText(b.model, InfoBlock81::kSize - 76);
        FUZZ_CHECK(b.MacText().size() == 17);
        break;
    }
    case 3:
    case 4:
        SystemBlock(bytes, which == 4);
        break;
    case 5:
        RoundTrip<Rs485Block101>(bytes, [](const Rs485Block101& b) { return b.mode; });
        break;
    case 6:
        RoundTrip<Rs485Block116>(bytes, [](const Rs485Block116& b) { return b.mode; });
        break;
    case 7: {
        const auto raw = Sized<NetworkRecord108::kSize>(bytes);
        const auto record = NetworkRecord108::Decode(raw);
        std::array<std::uint8_t, NetworkRecord108::kSize> out{};
        record.Encode(out);
        FUZZ_CHECK(out == raw);
        for (const std::string& text :
             {record.IpAddress(), record.Gateway(), record.SubnetMask(), record.ServerAddress()})
            CheckText(text, NetworkRecord108::kTextSize);
        break;
    }
    case 8:
    case 9: {
        const std::size_t recordSize =
            which == 8 ? EventLogRecord::kShortSize : EventLogRecord::kLongSize;
        std::vector<std::uint8_t> raw(recordSize);
        std::copy_n(bytes.begin(), std::min(recordSize, bytes.size()), raw.begin());
        std::vector<std::uint8_t> out(recordSize);
        EventLogRecord::Decode(raw).Encode(out);
        FUZZ_CHECK(out == raw);
        break;
    }
    case 10: {
        const auto raw = Sized<TemplateRecord::kSize>(bytes);
        FUZZ_CHECK(TemplateRecord::Decode(raw).Encode() == raw);
        break;
    }
    case 11: {
        TraceResult result;
        if (TraceResult::Decode(bytes, result) != kLinkOk)
            break;
        // The head's lengths were honoured: the result re-encodes to the bytes it came from.
        const auto encoded = result.Encode();
        FUZZ_CHECK(encoded.size() <= bytes.size());
        FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
        break;
    }
    default: {
        std::vector<std::uint8_t> raw(AccessControlSet::kSize);
        std::copy_n(bytes.begin(), std::min(raw.size(), bytes.size()), raw.begin());
        const auto set = AccessControlSet::Decode(std::span(raw).first<AccessControlSet::kSize>());
        FUZZ_CHECK(set.Encode() == raw);
        const auto test = Rs485TestRecord::Decode(Sized<Rs485TestRecord::kSize>(bytes));
        const auto again = Rs485TestRecord::Decode(test.Encode());
        FUZZ_CHECK(again.baudRate == test.baudRate && again.addressValue == test.addressValue);
        break;
    }
    }
    return 0;
}
