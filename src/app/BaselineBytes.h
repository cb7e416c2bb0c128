#pragma once
// The stored baseline's byte codec, shared by the file and its journal: little-endian integers,
// texts and bytes as a u32 length and the bytes, every read bounded by what is left.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/Baseline.h"

namespace korvalis::app::stored {

constexpr std::size_t kHashSize = 32;

// The journal beside the file: "KVBJ", u32 version, the 32-byte SHA-256 of the file it follows,
// then records: u32 n, n bytes, u32 CRC-32 of those n. A record's first byte says what it holds.
constexpr std::uint32_t kJournalVersion = 1;
constexpr std::size_t kJournalHeaderSize = 4 + 4 + kHashSize;
constexpr std::size_t kFrameSize = 4 + 4;
enum JournalRecord : std::uint8_t {
  kPlacesRecord = 1,    // the guarded sections, as the file lists them
  kRefusalsRecord = 2,  // u32 count, the refusals: all of them now
  kPlaceRecord = 3,     // u8 section, u32 count of pieces, then its entries now in order, in pieces
};
enum JournalPiece : std::uint8_t {
  kKeptEntries = 0,  // u32 first, u32 count: entries of the place before, by position, each kept once
  kNewEntry = 1,     // one entry, as the file writes one
};
constexpr std::size_t kMinJournalPiece = 1 + 4 + 4;
constexpr std::size_t kContentSize = 8 + 4;
constexpr std::size_t kMinEntrySize = 1 + 4 + 4 + 4 * 4;
constexpr std::size_t kMinRefusalSize = 1 + 8 + 2 * 4;

class Writer {
 public:
  void Bytes(const std::uint8_t* data, std::size_t size) { out_.insert(out_.end(), data, data + size); }
  void Bytes(const std::vector<std::uint8_t>& data) { Bytes(data.data(), data.size()); }
  void U8(std::uint8_t value) { out_.push_back(value); }
  void U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  void U64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  void Length(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) throw Error("An entry is too large for the stored baseline");
    U32(static_cast<std::uint32_t>(size));
  }
  void Text(const std::string& text) {
    Length(text.size());
    out_.insert(out_.end(), text.begin(), text.end());
  }
  void Data(const std::vector<std::uint8_t>& data) {
    Length(data.size());
    Bytes(data.data(), data.size());
  }
  std::vector<std::uint8_t>& Out() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

[[noreturn]] void Damaged();

// Reads within [at, end) only; running past end is damage, never an access.
class Reader {
 public:
  Reader(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t end)
      : bytes_(bytes), at_(at), end_(end) {}
  std::size_t Left() const { return end_ - at_; }
  std::uint8_t U8() {
    Need(1);
    return bytes_[at_++];
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(bytes_[at_++]) << shift;
    return value;
  }
  std::uint64_t U64() {
    Need(8);
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 8) value |= static_cast<std::uint64_t>(bytes_[at_++]) << shift;
    return value;
  }
  std::string Text() {
    const std::size_t size = U32();
    Need(size);
    std::string text(Here(), Here() + static_cast<std::ptrdiff_t>(size));
    at_ += size;
    return text;
  }
  std::vector<std::uint8_t> Data() {
    const std::size_t size = U32();
    Need(size);
    std::vector<std::uint8_t> data(Here(), Here() + static_cast<std::ptrdiff_t>(size));
    at_ += size;
    return data;
  }
  std::string Raw(std::size_t size) {
    Need(size);
    std::string raw(Here(), Here() + static_cast<std::ptrdiff_t>(size));
    at_ += size;
    return raw;
  }
  // A count that the bytes left cannot hold is damage, found before anything is made for it.
  std::uint32_t Count(std::size_t minRecordSize) {
    const std::uint32_t count = U32();
    if (count > Left() / minRecordSize) Damaged();
    return count;
  }

 private:
  std::vector<std::uint8_t>::const_iterator Here() const { return bytes_.begin() + static_cast<std::ptrdiff_t>(at_); }
  void Need(std::size_t size) const {
    if (size > Left()) Damaged();
  }
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_;
  std::size_t end_;
};

// The sections of a file written by a build of the other registry view, as this build numbers them.
class ViewSwap {
 public:
  ViewSwap(std::uint8_t writerBits, std::uint8_t readerBits) : swap_(writerBits != readerBits) {}
  catalogue::Section operator()(catalogue::Section section) const;

 private:
  bool swap_;
};

catalogue::Section ReadSection(Reader& in);
void WriteEntry(Writer& out, const catalogue::TEntryRecord& entry, const std::string& signer);
TBaselineEntry ReadEntry(Reader& in, const ViewSwap& swap, bool withContent, bool withSigner);
void WriteRefusal(Writer& out, const TRefusal& refusal);
TRefusal ReadRefusal(Reader& in, const ViewSwap& swap, bool withContent);
// The guarded sections, ascending: one way to write a set, so a file has no slack.
void WritePlaces(Writer& out, catalogue::SectionSet places);
catalogue::SectionSet ReadPlaces(Reader& in, const ViewSwap& swap);

}  // namespace korvalis::app::stored
