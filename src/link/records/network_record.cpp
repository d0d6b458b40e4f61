/*
 * Holds the terminal's network configuration as raw bytes and interprets fields only when an
 * accessor is called. Decode and Encode are plain copies, and a setter touches just its own field.
 */
#include "link/records/network_record.h"

#include <algorithm>

#include "core/bytes.h"

namespace orvane {

NetworkRecord108 NetworkRecord108::Decode(std::span<const std::uint8_t, kSize> bytes) {
    NetworkRecord108 r;
    std::copy(bytes.begin(), bytes.end(), r.bytes_.begin());
    return r;
}

void NetworkRecord108::Encode(std::span<std::uint8_t, kSize> out) const {
    std::copy(bytes_.begin(), bytes_.end(), out.begin());
}

std::uint16_t NetworkRecord108::TcpPort() const {
    // The port follows the last text field directly: 52 + 16 = 68.
    return LoadLe16(bytes_.data() + 68);
}

void NetworkRecord108::SetTcpPort(std::uint16_t port) {
    StoreLe16(bytes_.data() + 68, port);
}

std::uint16_t NetworkRecord108::ServerPort() const {
    return LoadLe16(bytes_.data() + 70);
}

void NetworkRecord108::SetServerPort(std::uint16_t port) {
    StoreLe16(bytes_.data() + 70, port);
}

std::string NetworkRecord108::Text(std::size_t offset) const {
    // Returns a string with its own storage, so it stays valid after the record changes or goes
    // away.
    return std::string(LoadFixedText(bytes_.data() + offset, kTextSize));
}

void NetworkRecord108::SetText(std::size_t offset, std::string_view text) {
    // `offset` must be the start of a text field, since kTextSize bytes are written from there.
    StoreFixedText(bytes_.data() + offset, kTextSize, text);
}

} // namespace orvane
