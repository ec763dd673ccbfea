#pragma once

namespace motion::detail {

// JIS X 0212's characters by position, (row - 1) * 94 + (cell - 1) for rows and cells 1 to 94;
// 0 where a position holds none. Only the Windows build has it (see jis_x_0212_table.pl).
extern const char16_t jis_x_0212_characters[94 * 94];

}  // namespace motion::detail
