#pragma once
// Mutations that keep a firmware file Intel HEX: records are inserted, moved to boundary addresses
// and resized with correct checksums, so that the loader's address arithmetic is reached instead
// of its checksum test. Byte-level mutations are mixed in to keep the fault paths covered.
#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// The libFuzzer custom-mutator contract: mutates data[0, size) in place into at most maxSize
// bytes and returns the new size. `byteMutate` is libFuzzer's own mutator (LLVMFuzzerMutate).
std::size_t MutateHexFile(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                          std::size_t (*byteMutate)(std::uint8_t*, std::size_t, std::size_t));

} // namespace fuzzsupport
