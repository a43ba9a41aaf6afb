#include "lib/page_files.h"

#include <brotli/decode.h>

namespace glimmet {

std::optional<std::vector<std::uint8_t>> decompress(const PageFile& file) {
  std::vector<std::uint8_t> bytes(file.size);
  size_t decoded = bytes.size();
  // One call: the recorded size is exact, so the output buffer is the whole file.
  auto result = BrotliDecoderDecompress(file.compressed_size, file.compressed, &decoded, bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) return std::nullopt;
  return bytes;
}

}  // namespace glimmet
