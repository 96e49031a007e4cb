// The held program texts: whole replacements, splices by UTF-16 offsets and
// the storage pool the pipeline's runs share them from.
#include "velquor/pipeline/held_texts.h"

#include <cstring>

namespace velquor::pipeline {
namespace detail {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes from `p` as one word, to pass over ASCII runs a word at a time.
std::uint64_t wordAt(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// UTF-16 units of the UTF-8 character led by byte `b`: two above U+FFFF.
std::size_t unitsOfLead(unsigned char b) { return b >= 0xF0 ? 2 : 1; }
std::size_t bytesOfLead(unsigned char b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

}  // namespace

std::size_t byteOffsetFromStart(std::string_view s, std::size_t units) {
  const char* d = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0, u = 0;
  while (u < units) {
    if (units - u >= 8 && n - i >= 8 && (wordAt(d + i) & kHighBits) == 0) {
      i += 8;
      u += 8;
      continue;
    }
    if (i >= n) return kNoOffset;
    const auto b = static_cast<unsigned char>(d[i]);
    u += unitsOfLead(b);
    i += bytesOfLead(b);
  }
  return u == units && i <= n ? i : kNoOffset;
}

std::size_t byteOffsetFromEnd(std::string_view s, std::size_t units) {
  const char* d = s.data();
  std::size_t j = s.size(), u = 0;
  while (u < units) {
    if (units - u >= 8 && j >= 8 && (wordAt(d + j - 8) & kHighBits) == 0) {
      j -= 8;
      u += 8;
      continue;
    }
    if (j == 0) return kNoOffset;
    std::size_t k = j - 1;
    while (k > 0 && (static_cast<unsigned char>(d[k]) & 0xC0) == 0x80) --k;
    u += unitsOfLead(static_cast<unsigned char>(d[k]));
    j = k;
  }
  return u == units ? j : kNoOffset;
}

bool isAscii(std::string_view s) {
  std::size_t i = 0;
  for (; s.size() - i >= 8; i += 8) {
    if (wordAt(s.data() + i) & kHighBits) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace detail

void HeldText::assign(std::string_view text) {
  text_.assign(text);
  ++revision_;
}

void HeldText::take(std::string&& text) {
  text_ = std::move(text);
  ++revision_;
}

std::optional<std::uint32_t> HeldText::splice(std::uint32_t revision, std::size_t headUnits, std::size_t tailUnits,
                                              std::string_view inserted) {
  if (this->revision() != revision) return std::nullopt;
  if (!asciiKnown_ || asciiRevision_ != revision_) {
    asciiKnown_ = true;
    asciiRevision_ = revision_;
    ascii_ = detail::isAscii(text_);
  }
  std::size_t from = detail::kNoOffset;
  std::size_t to = detail::kNoOffset;
  if (ascii_) {
    if (headUnits <= text_.size() && tailUnits <= text_.size()) {
      from = headUnits;
      to = text_.size() - tailUnits;
    }
  } else {
    from = detail::byteOffsetFromStart(text_, headUnits);
    to = detail::byteOffsetFromEnd(text_, tailUnits);
  }
  if (from == detail::kNoOffset || to == detail::kNoOffset || from > to) return std::nullopt;
  text_.replace(from, to - from, inserted);
  ++revision_;
  // A text that held something else than ASCII is taken as still doing so.
  asciiRevision_ = revision_;
  ascii_ = ascii_ && detail::isAscii(inserted);
  return this->revision();
}

std::shared_ptr<const std::string> HeldText::share() {
  if (last_ && lastRevision_ == revision_) return last_;
  constexpr std::size_t kPooled = 4;
  const std::size_t size = text_.size();
  // Storage far larger than the text would stay with it for good: it goes.
  std::erase_if(pool_, [&](const std::shared_ptr<std::string>& p) {
    return p.use_count() == 1 && p->capacity() > 2 * size + 65536;
  });
  std::shared_ptr<std::string> room;
  for (const auto& p : pool_) {
    if (p.use_count() == 1) {
      room = p;
      break;
    }
  }
  if (!room) {
    room = std::make_shared<std::string>();
    if (pool_.size() < kPooled) pool_.push_back(room);
  }
  room->assign(text_);
  last_ = room;
  lastRevision_ = revision_;
  return room;
}

}  // namespace velquor::pipeline
