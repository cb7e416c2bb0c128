/*
 * Keeps the stored baseline current by adding only what changed to a journal beside the file, and
 * reads such a journal back onto a decoded baseline. Know seeds per-section digests of each stored
 * entry, the refusals' digest, the guarded places and the file's digest and sizes from the start's
 * load. Save asks Find what differs from those digests; Find also encodes the journal records,
 * naming unchanged entries by stored position. AddToJournal starts or extends the journal, and
 * WriteWhole rewrites the file when it cannot. ApplyJournal replays the records in order, stopping
 * at the first frame not written whole.
 */
#include "app/BaselineStore.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/BaselineBytes.h"
#include "catalogue/Startups.h"
#include "platform/Sha256.h"
#include "text/Fileman.h"

namespace korvalis::app {

namespace {

// Opens every journal; ApplyJournal checks it before the version and the file digest that follow.
constexpr std::array<std::uint8_t, 4> kJournalMagic = {'K', 'V', 'B', 'J'};
// Below this a journal is not worth a whole write of a small file.
constexpr std::uint64_t kJournalAtLeast = 16 * 1024;

using stored::Damaged;
using stored::Reader;
using stored::Writer;

// A place's entries as the journal says them now, from those it held before.
void ReadPlaceRecord(Reader& in, const stored::ViewSwap& swap, catalogue::Section section,
                     std::vector<TBaselineEntry>& entries) {
  // The place's new list is built apart and replaces entries only at the end; kept entries are
  // moved out of entries as they are named.
  std::vector<TBaselineEntry> now;
  // Each kept once, so a record can never make more entries than it holds bytes for.
  std::vector<bool> kept(entries.size());
  // Count bounds the pieces by the bytes left: each piece takes at least 9 bytes, so 40 bytes left
  // allow at most 4.
  for (std::uint32_t n = in.Count(stored::kMinJournalPiece); n > 0; --n) {
    switch (in.U8()) {
      case stored::kKeptEntries: {
        const std::size_t first = in.U32();
        const std::size_t count = in.U32();
        // Tested as count > size - first so that first + count cannot overflow: with 3 entries,
        // first 2 and count 2 gives 2 > 1, damage.
        if (first > entries.size() || count > entries.size() - first) Damaged();
        for (std::size_t i = first; i < first + count; ++i) {
          // A stored position kept twice is damage, so a record cannot grow the list beyond its
          // bytes.
          if (kept[i]) Damaged();
          kept[i] = true;
          now.push_back(std::move(entries[i]));
        }
        break;
      }
      case stored::kNewEntry:
        // A new entry is encoded as the file writes one, with content and signer, and must belong
        // to the record's own section.
        now.push_back(stored::ReadEntry(in, swap, true, true));
        if (now.back().section != section) Damaged();
        break;
      default:
        Damaged();
    }
  }
  // Before A,B,C and pieces kept(0,2), new D, kept(2,1) give A,B,D,C; an entry named by no piece
  // is gone, which is how a removal is told.
  entries = std::move(now);
}

}  // namespace

bool TBaseline::ApplyJournal(const std::vector<std::uint8_t>& journal, const std::string& fileDigest,
                             TFileHeader header, std::size_t& counted, std::uint8_t nativeViewBits) {
  // Its header was written with its first records in one atomic write: short is damage.
  if (journal.size() < stored::kJournalHeaderSize ||
      !std::equal(kJournalMagic.begin(), kJournalMagic.end(), journal.begin()))
    Damaged();
  // Reads only the header's bytes, after the magic.
  Reader head(journal, kJournalMagic.size(), stored::kJournalHeaderSize);
  const std::uint32_t version = head.U32();
  if (version != stored::kJournalVersion) throw TBaselineFormatError(TBaselineFormatError::Reason::OtherVersion, version);
  // The raw 32 bytes are compared with the digest string the file was read with; returning here
  // leaves entries untouched.
  if (head.Raw(stored::kHashSize) != fileDigest) return false;
  // Written only on a file of the writer's own view: its sections are numbered as the file's.
  const stored::ViewSwap swap(header.writerBits, nativeViewBits);

  // The entries by place, each place where it first stood.
  std::vector<std::vector<TBaselineEntry>> byPlace(catalogue::kSectionCount);
  // Sections in the order they first appear; one found only in the journal comes after those of
  // the file.
  std::vector<catalogue::Section> order;
  const auto list = [&](catalogue::Section section) {
    if (std::find(order.begin(), order.end(), section) == order.end()) order.push_back(section);
  };
  // Entries are split by section so that a place record replaces one section's list.
  for (TBaselineEntry& entry : entries) {
    list(entry.section);
    byPlace[entry.section].push_back(std::move(entry));
  }
  entries.clear();

  std::size_t at = stored::kJournalHeaderSize;
  // Each frame is u32 length, body, u32 CRC; fewer than 8 bytes left is a tail not yet written.
  while (journal.size() - at >= stored::kFrameSize) {
    Reader frame(journal, at, journal.size());
    const std::size_t size = frame.U32();
    const std::size_t body = at + 4;
    // A frame running past the end, or a wrong CRC, ends the reading without damage: with 100
    // bytes, at 90 and size 5, 5 > 2 stops, and counted is 90.
    if (size > journal.size() - at - stored::kFrameSize) break;
    if (Reader(journal, body + size, body + size + 4).U32() != Crc32(journal.data() + body, size)) break;
    Reader in(journal, body, body + size);
    switch (in.U8()) {
      case stored::kPlacesRecord:
        places = stored::ReadPlaces(in, swap);
        break;
      case stored::kRefusalsRecord:
        // A refusals record holds all of them, so it replaces the list; each counts with its
        // content fields.
        refusals.clear();
        for (std::uint32_t n = in.Count(stored::kMinRefusalSize + stored::kContentSize); n > 0; --n)
          refusals.push_back(stored::ReadRefusal(in, swap, true));
        break;
      case stored::kPlaceRecord: {
        // Mapped to this build's numbering before it indexes byPlace.
        const catalogue::Section section = swap(stored::ReadSection(in));
        list(section);
        ReadPlaceRecord(in, swap, section, byPlace[section]);
        break;
      }
      default:
        Damaged();
    }
    // A body whose CRC held but has bytes its record did not read is damage.
    if (in.Left() != 0) Damaged();
    at = body + size + 4;
  }
  counted = at;
  // Rebuilds entries section by section in first-appearance order.
  for (const catalogue::Section section : order)
    for (TBaselineEntry& entry : byPlace[section]) entries.push_back(std::move(entry));
  return true;
}

TBaselineStore::Digest TBaselineStore::DigestOf(const std::vector<std::uint8_t>& bytes) {
  const std::string raw = platform::Sha256Of(bytes);
  Digest digest{};
  // At most 32 bytes are copied; a shorter string leaves the rest zero.
  std::copy_n(raw.begin(), std::min(raw.size(), digest.size()), digest.begin());
  return digest;
}

namespace {

// The same bytes give the refusals' digest in Know and Find and the body of the journal's refusals
// record, so equal lists compare equal.
std::vector<std::uint8_t> RefusalBytes(const std::vector<TRefusal>& refusals) {
  Writer out;
  out.Length(refusals.size());
  for (const TRefusal& refusal : refusals) stored::WriteRefusal(out, refusal);
  return std::move(out.Out());
}

// Clears record so the caller's buffer can be used again; the layout is the one ApplyJournal
// reads.
void Frame(Writer& journal, std::vector<std::uint8_t>& record) {
  journal.Length(record.size());
  journal.Bytes(record);
  journal.U32(Crc32(record.data(), record.size()));
  record.clear();
}

// Where an entry of that digest stood before, if it is not kept already: at the same position
// mostly, so that is looked at first, and an index is made only once one has moved.
class Positions {
 public:
  using Digest = std::array<std::uint8_t, 32>;
  explicit Positions(const std::vector<Digest>& before) : before_(before), kept_(before.size()) {}
  // The entry's position in the new list is tried first; only on a miss is the index built, once.
  std::size_t Of(const Digest& digest, std::size_t position) {
    if (position >= before_.size() || before_[position] != digest) {
      if (index_.empty())
        for (std::size_t i = before_.size(); i-- > 0;) index_[before_[i]] = i;
      const auto it = index_.find(digest);
      if (it == index_.end()) return SIZE_MAX;
      position = it->second;
    }
    if (kept_[position]) return SIZE_MAX;  // a catalogue holds no two alike; were it to, one is written out
    kept_[position] = true;
    return position;
  }

 private:
  const std::vector<Digest>& before_;
  std::vector<bool> kept_;
  std::map<Digest, std::size_t> index_;
};

// A place's record for the journal: runs of entries kept from before, and the new ones whole.
class PlaceRecord {
 public:
  // The four bytes at offsets 2 to 5 hold the count of pieces, patched in Bytes().
  explicit PlaceRecord(catalogue::Section section) {
    out_.U8(stored::kPlaceRecord);
    out_.U8(section);
    out_.U32(0);  // the count of pieces, once known
  }
  // Contiguous positions grow one run: 0,1,2 then 5 write kept(0,3) and kept(5,1), two pieces.
  void Kept(std::size_t position) {
    if (run_ && position == first_ + count_) {
      ++count_;
      return;
    }
    Flush();
    run_ = true;
    first_ = position;
    count_ = 1;
  }
  void New(const std::vector<std::uint8_t>& entry) {
    Flush();
    out_.U8(stored::kNewEntry);
    out_.Bytes(entry);
    ++pieces_;
  }
  std::vector<std::uint8_t>& Bytes() {
    Flush();
    std::vector<std::uint8_t>& bytes = out_.Out();
    // Patches the count little-endian over the placeholder written by the constructor.
    for (int shift = 0; shift < 32; shift += 8) bytes[2 + shift / 8] = static_cast<std::uint8_t>(pieces_ >> shift);
    return bytes;
  }

 private:
  void Flush() {
    if (!run_) return;
    out_.U8(stored::kKeptEntries);
    out_.U32(static_cast<std::uint32_t>(first_));
    out_.U32(static_cast<std::uint32_t>(count_));
    ++pieces_;
    run_ = false;
  }
  Writer out_;
  bool run_ = false;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::uint32_t pieces_ = 0;
};

}  // namespace

void TBaselineStore::Know(const TBaselineLoad& load) {
  // Cleared first, so a load that cannot be added to leaves the next save whole.
  known_ = false;
  if (load.state != TBaselineLoad::State::Loaded || !load.files.addable) return;
  entries_.assign(catalogue::kSectionCount, {});
  for (const TBaselineEntry& entry : load.baseline.entries) {
    Writer one;
    // Encoded with its signer exactly as Find encodes a catalogue entry, so an unchanged entry
    // gives the same digest.
    stored::WriteEntry(one, entry, entry.signer);
    entries_[entry.section].push_back(DigestOf(one.Out()));
  }
  refusals_ = DigestOf(RefusalBytes(load.baseline.refusals));
  places_ = load.baseline.places;
  fileDigest_ = load.files.digest;
  fileSize_ = load.files.size;
  journalSize_ = load.files.journalSize;
  addable_ = true;
  known_ = true;
}

TBaselineStore::Changes TBaselineStore::Find(const catalogue::TStartups& catalogue, const SignerOf& signerOf,
                                             catalogue::SectionSet places, const std::vector<TRefusal>& refusals) const {
  // Stable, so entries within a section keep the catalogue's order, the order they are stored in.
  std::vector<std::pair<catalogue::Section, int>> bySection;
  bySection.reserve(static_cast<std::size_t>(catalogue.Count()));
  for (int i = 0; i < catalogue.Count(); ++i) bySection.emplace_back(catalogue.Items(i).GetSection(), i);
  std::stable_sort(bySection.begin(), bySection.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  Changes changes;
  // Records are encoded only when the journal may take them; otherwise only digests are worked
  // out.
  const bool journaled = known_ && addable_;
  Writer records;
  static const std::vector<Digest> kNone;
  auto next = bySection.begin();
  for (int number = 0; number < catalogue::kSectionCount; ++number) {
    const auto section = static_cast<catalogue::Section>(number);
    const std::vector<Digest>& before = known_ ? entries_[section] : kNone;
    // A section empty before and now has nothing to record.
    if (before.empty() && (next == bySection.end() || next->first != section)) continue;
    std::vector<Digest> now;
    PlaceRecord record(section);
    Positions positions(before);
    for (; next != bySection.end() && next->first == section; ++next) {
      const catalogue::TStartup& entry = catalogue.Items(next->second);
      Writer one;
      stored::WriteEntry(one, entry.Record(), signerOf ? signerOf(entry) : std::string());
      now.push_back(DigestOf(one.Out()));
      if (!journaled) continue;
      // The position passed is the entry's index in the section's new list.
      const std::size_t kept = positions.Of(now.back(), now.size() - 1);
      if (kept != SIZE_MAX)
        record.Kept(kept);
      else
        record.New(one.Out());
    }
    // Without known digests every section with entries is listed, which Save relies on to fill
    // entries_.
    if (known_ && now == before) continue;
    // A section emptied still gets a record, with zero pieces, which removes all its entries.
    if (journaled) Frame(records, record.Bytes());
    changes.places.emplace_back(section, std::move(now));
  }

  std::vector<std::uint8_t> refusalRecord = {stored::kRefusalsRecord};
  const std::vector<std::uint8_t> refusalBytes = RefusalBytes(refusals);
  changes.refusals = DigestOf(refusalBytes);
  changes.any = !known_ || !changes.places.empty();
  if (!known_ || changes.refusals != refusals_) {
    changes.any = true;
    refusalRecord.insert(refusalRecord.end(), refusalBytes.begin(), refusalBytes.end());
    if (journaled) Frame(records, refusalRecord);
  }
  if (!known_ || places != places_) {
    changes.any = true;
    Writer set;
    set.U8(stored::kPlacesRecord);
    stored::WritePlaces(set, places);
    if (journaled) Frame(records, set.Out());
  }
  changes.records = std::move(records.Out());
  return changes;
}

// Appends only while the journal stays within the larger of the file's size and 16 KiB: for a 10
// KiB file at most 16 KiB, for a 100 KiB file at most 100 KiB.
bool TBaselineStore::AddToJournal(const std::vector<std::uint8_t>& records) {
  const std::string journal = BaselineJournalPath(platform_.environment);
  if (journal.empty()) return false;
  // A new journal is written with its header and first records in one atomic write, as
  // ApplyJournal expects.
  if (journalSize_ == 0) {
    Writer file;
    file.Bytes(kJournalMagic.data(), kJournalMagic.size());
    file.U32(stored::kJournalVersion);
    file.Bytes(reinterpret_cast<const std::uint8_t*>(fileDigest_.data()), fileDigest_.size());
    file.Bytes(records);
    if (!platform_.files.WriteFileAtomically(journal, file.Out())) return false;
    journalSize_ = file.Out().size();
    return true;
  }
  // One removed meanwhile would be made anew by the append, without its header.
  if (journalSize_ + records.size() > std::max(fileSize_, kJournalAtLeast) || !platform_.files.IsFile(journal))
    return false;
  if (!platform_.files.AppendFile(journal, records)) return false;
  journalSize_ += records.size();
  return true;
}

void TBaselineStore::WriteWhole(const catalogue::TStartups& catalogue, const SignerOf& signerOf,
                                catalogue::SectionSet places, const std::vector<TRefusal>& refusals) {
  const std::vector<std::uint8_t> encoded = TBaseline::EncodeSnapshot(catalogue, signerOf, places, refusals);
  try {
    SaveEncodedBaseline(platform_, encoded);
  } catch (...) {
    // What the files hold is not known now: part of a record may stand at the journal's end.
    known_ = false;
    addable_ = false;
    throw;
  }
  // Saving the file drops its journal, so the next change starts a new one against this digest.
  fileDigest_ = platform::Sha256Of(encoded);
  fileSize_ = encoded.size();
  journalSize_ = 0;
  addable_ = true;
}

bool TBaselineStore::Save(const catalogue::TStartups& catalogue, const SignerOf& signerOf,
                          catalogue::SectionSet places, const std::vector<TRefusal>& refusals) {
  Changes changes = Find(catalogue, signerOf, places, refusals);
  if (!changes.any) return false;
  // An append that failed may have left part of a record: the file is written whole instead,
  // which drops the journal.
  if (!(known_ && addable_ && AddToJournal(changes.records))) WriteWhole(catalogue, signerOf, places, refusals);
  // After a whole write with nothing known, sections missing from changes.places are empty.
  if (!known_) entries_.assign(catalogue::kSectionCount, {});
  for (auto& [section, digests] : changes.places) entries_[section] = std::move(digests);
  refusals_ = changes.refusals;
  places_ = places;
  known_ = true;
  return true;
}

}  // namespace korvalis::app
