#include "lib/packed_answer.h"

#include <libdeflate.h>

#include <memory>

namespace glimmet {
namespace {

// libdeflate's level 1: several times quicker than zlib's fastest, packing text about as well.
constexpr int kLevel = 1;

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::optional<std::string> zlib_packed(std::string_view bytes) {
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(kLevel));
  if (!compressor) return std::nullopt;
  // Anything larger than seven eighths of the input is not worth sending packed.
  std::size_t room = bytes.size() - bytes.size() / 8;
  std::string out(room, '\0');
  std::size_t size = libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(), out.data(), out.size());
  if (size == 0) return std::nullopt;
  out.resize(size);
  return out;
}

std::string zlib_packed_at(std::string_view bytes, int level) {
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
  if (!compressor) return {};
  std::string out(libdeflate_zlib_compress_bound(compressor.get(), bytes.size()), '\0');
  out.resize(libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(), out.data(), out.size()));
  return out;
}

void pack_raw_answer(Answer& answer) {
  if (!answer.ok || !answer.raw || answer.packed || !answer.body || answer.body->size() < kPackFromBytes) return;
  if (auto packed = zlib_packed(*answer.body)) {
    answer.body = std::move(*packed);
    answer.packed = true;
  }
}

}  // namespace glimmet
