#pragma once
// The information and configuration blocks of a terminal's family, kept consistent with its
// identity and its network record: default blocks carry the terminal's MAC, model, firmware and
// settings, and writing a block that holds network settings (16, 80, 112) changes the record
// that the next search reply is built from.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal.h"

namespace orvane::sim {

// Block `id` of `size` bytes as the terminal holds it when the site file does not give it: the
// generated pattern, with the fields the tool reads filled from the terminal's identity and
// record where the block is one whose layout is known.
std::vector<std::uint8_t> DefaultFamilyBlock(const Terminal& t, std::uint16_t id, std::size_t size);

// After block `id` was written: carries its network settings into the record. The command
// port the terminal listens on stays as it was until the simulator starts again.
void NoteBlockWritten(Terminal& t, std::uint16_t id);

} // namespace orvane::sim
