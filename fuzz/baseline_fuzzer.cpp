// The stored baseline's decoder on arbitrary bytes: it either refuses them with its own error or
// takes them in, and then a file of the current version is exactly what encoding the result
// for the view it names gives (the format has no slack, so anything else would be bytes it
// ignored); a file of the first version takes the current format on encoding. A baseline made from the input comes back
// equal, and any single changed byte of its file is refused. A journal of arbitrary records on a
// made baseline is refused with the decoder's own error or leaves a baseline that encodes and
// decodes to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Baseline.h"
#include "platform/Sha256.h"

using namespace korvalis;
using app::TBaseline;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Refused(const std::vector<std::uint8_t>& bytes) {
  try {
    TBaseline::Decode(bytes);
    return false;
  } catch (const app::TBaselineFormatError&) {
    return true;
  }
}

void CheckArbitraryBytes(const std::vector<std::uint8_t>& bytes) {
  try {
    const std::uint8_t view = bytes.size() > 8 ? bytes[8] : 0;
    const TBaseline decoded = TBaseline::Decode(bytes, view == 32 ? 32 : 64);
    if (bytes[4] == TBaseline::kFormatVersion) Require(decoded.Encode(view) == bytes);
    Require(TBaseline::Decode(decoded.Encode()) == decoded);
  } catch (const app::TBaselineFormatError&) {
  }
}

// A section some place has.
catalogue::Section AnySection(FuzzedDataProvider& in) {
  const std::vector<catalogue::Section>& sections = catalogue::ReadOrder(true);
  return sections[in.ConsumeIntegralInRange<std::size_t>(0, sections.size() - 1)];
}

// A file name for a startup folder's section; any name for a registry value.
std::string ValueName(FuzzedDataProvider& in, catalogue::Section section) {
  std::string name = in.ConsumeRandomLengthString(40);
  if (!catalogue::IsFolderSection(section)) return name;
  for (char& c : name)
    if (c == '\\' || c == '/' || c == ':' || c == '.') c = '_';
  return name + ".lnk";
}

std::string Hash(FuzzedDataProvider& in) { return in.ConsumeBool() ? in.ConsumeBytesAsString(32) : std::string(); }

TBaseline Made(FuzzedDataProvider& in) {
  TBaseline baseline;
  for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) baseline.places = baseline.places.With(AnySection(in));
  for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
    app::TBaselineEntry entry;
    entry.section = AnySection(in);
    entry.name = in.ConsumeRandomLengthString(40);
    entry.valueName = ValueName(in, entry.section);
    entry.command = "c" + in.ConsumeRandomLengthString(80);
    entry.valueType = in.ConsumeIntegral<std::uint32_t>();
    entry.iconIndex = in.ConsumeIntegral<std::int32_t>();
    entry.data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
    entry.contentSize = in.ConsumeIntegral<std::uint64_t>();
    entry.contentHash = Hash(in);
    if (entry.contentHash.size() % 32 != 0) entry.contentHash.clear();
    baseline.entries.push_back(std::move(entry));
  }
  for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
    app::TRefusal refusal;
    refusal.section = AnySection(in);
    refusal.valueName = ValueName(in, refusal.section);
    refusal.command = in.ConsumeRandomLengthString(80);
    refusal.lastReported = in.ConsumeIntegral<std::int64_t>();
    refusal.contentSize = in.ConsumeIntegral<std::uint64_t>();
    refusal.contentHash = Hash(in);
    if (refusal.contentHash.size() % 32 != 0) refusal.contentHash.clear();
    baseline.refusals.push_back(std::move(refusal));
  }
  return baseline;
}

void CheckMadeBaseline(FuzzedDataProvider& in) {
  const TBaseline baseline = Made(in);
  const std::vector<std::uint8_t> bytes = baseline.Encode();
  Require(TBaseline::Decode(bytes) == baseline);
  // The other build reads every place of the other view as its twin, and writes it back so.
  const TBaseline otherBuild = TBaseline::Decode(bytes, catalogue::kNativeViewBits == 64 ? 32 : 64);
  Require(TBaseline::Decode(otherBuild.Encode(catalogue::kNativeViewBits == 64 ? 32 : 64)) == baseline);
  std::vector<std::uint8_t> changed = bytes;
  changed[in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] ^= in.ConsumeIntegralInRange(1, 255);
  Require(Refused(changed));  // a CRC-32 misses no change within 32 bits
  Refused(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - in.ConsumeIntegralInRange<std::size_t>(1, 8)));
}

// The journal's header for that file, then the rest of the input: as it is, and as one record
// with a right checksum, so that what lies within a record is reached too.
void CheckJournal(FuzzedDataProvider& in) {
  TBaseline baseline = Made(in);
  const std::vector<std::uint8_t> file = baseline.Encode();
  const std::string digest = platform::Sha256Of(file);
  std::vector<std::uint8_t> journal = {'K', 'V', 'B', 'J', 1, 0, 0, 0};
  journal.insert(journal.end(), digest.begin(), digest.end());
  const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();
  std::vector<std::uint8_t> framed = journal;
  for (int shift = 0; shift < 32; shift += 8) framed.push_back(static_cast<std::uint8_t>(rest.size() >> shift));
  framed.insert(framed.end(), rest.begin(), rest.end());
  const std::uint32_t crc = app::Crc32(rest.data(), rest.size());
  for (int shift = 0; shift < 32; shift += 8) framed.push_back(static_cast<std::uint8_t>(crc >> shift));
  journal.insert(journal.end(), rest.begin(), rest.end());
  const TBaseline::TFileHeader header{TBaseline::kFormatVersion, catalogue::kNativeViewBits};
  for (const auto& bytes : {journal, framed}) {
    TBaseline applied = baseline;
    try {
      std::size_t counted = 0;
      Require(applied.ApplyJournal(bytes, digest, header, counted));
      Require(counted <= bytes.size());
      Require(TBaseline::Decode(applied.Encode()) == applied);
    } catch (const app::TBaselineFormatError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckArbitraryBytes(std::vector<std::uint8_t>(data, data + size));
  FuzzedDataProvider in(data, size);
  CheckMadeBaseline(in);
  CheckJournal(in);
  return 0;
}
