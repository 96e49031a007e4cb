// The stored ZIP container and Base64: every byte of the archive is fixed, so
// the records are written by hand rather than through a compression library
// (the core also builds to wasm without one).
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "velquor/reports/xlsx.h"

namespace velquor::reports {
namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

void put16(std::string& o, std::uint32_t v) {
  o.push_back(static_cast<char>(v & 0xFFU));
  o.push_back(static_cast<char>((v >> 8) & 0xFFU));
}
void put32(std::string& o, std::uint32_t v) {
  put16(o, v & 0xFFFFU);
  put16(o, v >> 16);
}

std::uint32_t size32(std::size_t n) {
  // Without the ZIP64 records an archive ends at 4 GiB; the workbook is far
  // smaller, but a silent wrap would write a broken file.
  if (n > 0xFFFFFFFFULL) throw std::invalid_argument("archive too large");
  return static_cast<std::uint32_t>(n);
}

}  // namespace

std::uint32_t zipCrc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFU;
  for (const char ch : data) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFFU] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

std::string storedZip(const std::vector<ZipEntry>& entries) {
  if (entries.size() > 0xFFFF) throw std::invalid_argument("too many archive entries");
  std::string out;
  std::string central;
  for (const ZipEntry& e : entries) {
    if (e.name.size() > 0xFFFF) throw std::invalid_argument("archive entry name too long");
    const std::uint32_t crc = zipCrc32(e.data);
    const std::uint32_t size = size32(e.data.size());
    const std::uint32_t offset = size32(out.size());
    const auto nameLen = static_cast<std::uint32_t>(e.name.size());

    put32(out, 0x04034B50U);
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, 0);   // time
    put16(out, 0);   // date
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, nameLen);
    put16(out, 0);  // extra
    out += e.name;
    out += e.data;

    put32(central, 0x02014B50U);
    put16(central, 20);  // made by
    put16(central, 20);  // needed
    put16(central, 0);   // flags
    put16(central, 0);   // method
    put16(central, 0);   // time
    put16(central, 0);   // date
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, nameLen);
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk number start
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += e.name;
  }
  const std::uint32_t centralOffset = size32(out.size());
  const std::uint32_t centralSize = size32(central.size());
  out += central;
  size32(out.size() + 22);
  const auto count = static_cast<std::uint32_t>(entries.size());
  put32(out, 0x06054B50U);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, centralSize);
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63U]);
    out.push_back(kAlphabet[(v >> 12) & 63U]);
    out.push_back(kAlphabet[(v >> 6) & 63U]);
    out.push_back(kAlphabet[v & 63U]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63U]);
    out.push_back(kAlphabet[(v >> 12) & 63U]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63U] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace velquor::reports
