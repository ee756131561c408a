#pragma once

// Instruction sets of the processor that code may choose at run time: present on the processor and
// enabled by the system (which saves their registers on a task switch).

namespace Ostrel::Host {

// Whether AVX-512 Foundation and Doubleword/Quadword instructions run: eight 64-bit lanes with
// 64-bit multiplication. Asked of the processor once; later calls answer the same.
bool hasAvx512Dq();

} // namespace Ostrel::Host
