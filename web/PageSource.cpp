/*
 * Reseeds the engine by letting the browser write two random words straight into WebAssembly
 * memory, then joining them into one 64-bit seed.
 */
#include "PageSource.h"

#include <array>
#include <cstdint>

#include <emscripten.h>

namespace zenovaris {

// Fills `words` 32-bit words at `out` from crypto.getRandomValues.
EM_JS(void, FillFromCrypto, (std::uint32_t* out, int words), {
    const view = new Uint32Array(HEAPU32.buffer, out, words);
    crypto.getRandomValues(view);
});

void PageSource::ReseedFromClock()
{
    std::array<std::uint32_t, 2> words{};
    FillFromCrypto(words.data(), static_cast<int>(words.size()));
    // Widening comes before the shift because shifting a 32-bit value by 32 is undefined; words
    // {1, 2} give 0x200000001.
    ReseedEngine((static_cast<std::uint64_t>(words[1]) << 32) | words[0]);
}

}  // namespace zenovaris
