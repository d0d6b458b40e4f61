/*
 * Builds the request and reply patterns of the command connection from single sends and receives.
 * The two exchanges report transport results only: kLinkOk means that a reply arrived, and its
 * status is left in `reply` for the caller to judge. AnnouncedWrite checks the status itself.
 */
#include "link/tcp/command_exchange.h"

#include "core/result_codes.h"

namespace orvane {

int ShortExchange(TcpLink& link, std::uint16_t command, std::uint16_t param, std::uint32_t value,
                  ReplyFields& reply) {
    if (const int r = SendCommand(link, command, param, value); r != kLinkOk)
        return r;
    return ReceiveShortReply(link, command, reply);
}

int ReplyExchange(TcpLink& link, std::uint16_t command, std::uint16_t param, std::uint32_t value,
                  std::span<std::uint8_t> destination, int replyWaitMs, ReplyFields& reply) {
    if (const int r = SendCommand(link, command, param, value); r != kLinkOk)
        return r;
    // The command is not handed to ReceiveReply, unlike the short reply above.
    return ReceiveReply(link, destination, replyWaitMs, reply);
}

int AnnouncedWrite(TcpLink& link, std::uint16_t command, std::uint16_t param,
                   std::uint32_t announceValue, std::span<const std::uint8_t> data,
                   bool awaitDataReply) {
    ReplyFields reply;
    if (const int r = ShortExchange(link, command, param, announceValue, reply); r != kLinkOk)
        return r;
    if (reply.status != 0)
        return kErrStatus;
    const auto length = static_cast<std::uint32_t>(data.size());
    // Same command and param as the announcement, but the value is now the data length, whatever
    // was announced.
    if (const int r = SendCommandWithData(link, command, param, length, data); r != kLinkOk)
        return r;
    // Success here means only that the data was sent; the terminal's verdict on it is not known.
    if (!awaitDataReply)
        return kLinkOk;
    if (const int r = ReceiveShortReply(link, command, reply); r != kLinkOk)
        return r;
    return reply.status == 0 ? kLinkOk : kErrStatus;
}

} // namespace orvane
