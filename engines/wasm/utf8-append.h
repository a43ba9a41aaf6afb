// Appends one code point to a string of bytes as UTF-8, for the C++ glue of the engines that
// write text back out (the C++ engine's whole-character mode, Pomsky*, Swift*). `Bytes` is any
// container of byte-sized values with push_back: std::string or std::vector<uint8_t>.
#ifndef GLIMMET_UTF8_APPEND_H
#define GLIMMET_UTF8_APPEND_H

#include <cstdint>

namespace glimmet {

template <typename Bytes>
inline void appendUtf8(Bytes &out, uint32_t code) {
  using Byte = typename Bytes::value_type;
  if (code < 0x80) {
    out.push_back(static_cast<Byte>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<Byte>(0xc0 | (code >> 6)));
    out.push_back(static_cast<Byte>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<Byte>(0xe0 | (code >> 12)));
    out.push_back(static_cast<Byte>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<Byte>(0x80 | (code & 0x3f)));
  } else {
    out.push_back(static_cast<Byte>(0xf0 | (code >> 18)));
    out.push_back(static_cast<Byte>(0x80 | ((code >> 12) & 0x3f)));
    out.push_back(static_cast<Byte>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<Byte>(0x80 | (code & 0x3f)));
  }
}

}  // namespace glimmet

#endif
