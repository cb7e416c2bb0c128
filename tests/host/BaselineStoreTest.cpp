/*
 * Tests TBaselineStore against in-memory Windows: the first save writes the baseline file whole,
 * later changes are appended to a journal at a small cost, and loading file plus journal must
 * equal what a whole file would hold. The fixture builds a catalogue from records, computes that
 * whole-file reference in written, and then saves through the store, whose result is false when
 * nothing needs writing. Further tests cut the journal short, feed it forged or other-version
 * bytes, and make writes fail through a file hook to check that the store falls back to rewriting
 * the file whole and reports an error when it cannot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "app/BaselineStore.h"
#include "catalogue/Startups.h"
#include "platform/Sha256.h"
#include "platform/memory/MemoryWindows.h"

namespace korvalis::app {

using catalogue::TEntryRecord;
using platform::memory::FileOperation;

class BaselineStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sixty Run entries make the whole file large enough that a journal record of under 200 bytes
    // is clearly smaller than rewriting it.
    for (int i = 0; i < 60; ++i)
      records.push_back({catalogue::kCurrentUserRun, "Tool" + std::to_string(i), "Tool" + std::to_string(i),
                         "C:\\Program Files\\Tools\\tool" + std::to_string(i) + ".exe /background", 1, 0, {}});
    // The one startup-folder entry carries 300 bytes of data, a size and a 32-character digest, so
    // stored file contents take part in the encoding.
    records.push_back({catalogue::kCurrentUserStartupFolder, "Agent", "Agent.lnk", "C:\\agent.exe", 0, 2,
                       std::vector<std::uint8_t>(300, 0x4C), 300, std::string(32, 'h')});
    records.push_back({catalogue::kLocalMachineRun, "Machine", "Machine", "C:\\machine.exe", 1, 0, {}});
    // The places that were read; adding one later is itself a change the journal must record.
    places = catalogue::SectionSet{catalogue::kCurrentUserRun, catalogue::kLocalMachineRun,
                                   catalogue::kCurrentUserStartupFolder};
  }

  bool Save(TBaselineStore& store) {
    catalogue::TStartups catalogue(0, windows.platform());
    for (const TEntryRecord& record : records) catalogue.AddRecord(record);
    // Only the entry named Tool3 gets a signer, so changing signer changes exactly one stored
    // entry.
    const auto signerOf = [this](const catalogue::TStartup& entry) { return entry.Name() == "Tool3" ? signer : ""; };
    // Encoding and then decoding the snapshot gives the reference for what loading must return,
    // built from the same inputs the store is given.
    written = TBaseline::Decode(TBaseline::EncodeSnapshot(catalogue, signerOf, places, refusals));
    return store.Save(catalogue, signerOf, places, refusals);
  }
  // Each place's entries in their order; the places may stand in another order.
  static TBaseline BySection(TBaseline baseline) {
    // Sorting is stable, so entries keep their order within a section and only the order between
    // sections is ignored.
    std::stable_sort(baseline.entries.begin(), baseline.entries.end(),
                     [](const TBaselineEntry& a, const TBaselineEntry& b) { return a.section < b.section; });
    return baseline;
  }
  void ExpectLoadedAsWritten() {
    const TBaselineLoad load = LoadBaseline(windows.platform());
    ASSERT_EQ(load.state, TBaselineLoad::State::Loaded) << load.message;
    EXPECT_EQ(BySection(load.baseline), BySection(written));
  }
  std::size_t SizeOf(const std::string& file) const {
    const auto bytes = windows.files.Contents(file);
    // A missing file counts as size 0, so the first journal record is measured from zero, header
    // included.
    return bytes ? bytes->size() : 0;
  }

  platform::memory::MemoryWindows windows;
  std::vector<TEntryRecord> records;
  catalogue::SectionSet places;
  std::vector<TRefusal> refusals;
  std::string signer = "Acme Software Ltd";
  TBaseline written;  // what a whole file of the last save would hold
  // Both paths sit in the same folder; a journal is only meaningful together with the baseline
  // file next to it.
  const std::string path = windows.environment.localAppData + "\\Korvalis\\baseline.dat";
  const std::string journal = windows.environment.localAppData + "\\Korvalis\\baseline.journal";
};

TEST_F(BaselineStoreTest, AChangeIsAddedToTheJournalAtTheCostOfWhatChangedAndLoadsAsTheWholeFileWould) {
  TBaselineStore store(windows.platform());
  ASSERT_TRUE(Save(store));  // nothing stored is known: the file is written whole
  const auto file = windows.files.Contents(path);
  EXPECT_FALSE(windows.files.Exists(journal));
  // An unchanged snapshot writes nothing and returns false.
  EXPECT_FALSE(Save(store));

  // Journal size after the previous change, so added is the cost of one change alone.
  std::size_t before = 0;
  const std::vector<std::function<void()>> changes = {
      [&] { records.push_back({catalogue::kCurrentUserRun, "New", "New", "C:\\new.exe", 1, 0, {}}); },
      [&] { records[5].command = "C:\\changed.exe"; },
      [&] { records.erase(records.begin() + 7); },
      [&] { std::swap(records[0], records[1]); },
      [&] { signer = "Another Publisher"; },
      [&] { refusals.push_back({catalogue::kCurrentUserRun, "Evil", "C:\\evil.exe", 1767225600}); },
      [&] { places = places.With(catalogue::kCurrentUserRunOnce); },
      [&] { records.insert(records.begin() + 30, {catalogue::kCurrentUserRun, "Middle", "Middle", "C:\\m.exe", 1, 0, {}}); },
      [&] { records.erase(std::remove_if(records.begin(), records.end(),
                                         [](const TEntryRecord& r) { return r.section == catalogue::kLocalMachineRun; }),
                          records.end()); },
      [&] { records.push_back({catalogue::kLocalMachineRun, "Back", "Back", "C:\\back.exe", 1, 0, {}}); },
  };
  for (std::size_t n = 0; n < changes.size(); ++n) {
    SCOPED_TRACE(n);
    changes[n]();
    ASSERT_TRUE(Save(store));
    EXPECT_EQ(windows.files.Contents(path), file);  // not written again
    // The first change creates the journal, so its added size includes the journal's header and
    // must still stay under 200 bytes.
    const std::size_t added = SizeOf(journal) - before;
    EXPECT_LT(added, 200u) << "of a file of " << file->size();
    before = SizeOf(journal);
    ExpectLoadedAsWritten();
    // Each change, once journalled, counts as known: saving again at once writes nothing.
    EXPECT_FALSE(Save(store));
  }
  // Read again at a start, the journal is known: the same state is nothing to write.
  TBaselineStore restarted(windows.platform());
  // A new store that only knows what was loaded must treat file plus journal as its current state.
  restarted.Know(LoadBaseline(windows.platform()));
  EXPECT_FALSE(Save(restarted));
  records[0].command = "C:\\again.exe";
  ASSERT_TRUE(Save(restarted));
  EXPECT_EQ(windows.files.Contents(path), file);
  ExpectLoadedAsWritten();

  // A journal that would grow larger than the file is folded into it.
  for (int round = 0; windows.files.Exists(journal); ++round) {
    // Stops a store that never folds the journal from looping forever.
    ASSERT_LT(round, 100);
    // Each round gives record 1 new 2000-byte data, so the journal grows by well over the file's
    // own size in a few rounds until the store writes the file whole and removes the journal.
    records[1].data.assign(2000, static_cast<std::uint8_t>(round));
    ASSERT_TRUE(Save(restarted));
    ExpectLoadedAsWritten();
  }
  EXPECT_NE(windows.files.Contents(path), file);
  // After folding, the file holds exactly the whole encoding of the last save.
  EXPECT_EQ(windows.files.Contents(path), written.Encode());
}

TEST_F(BaselineStoreTest, AJournalCutShortCountsToItsLastWholeRecordAndOneOfAnotherFileIsNotRead) {
  TBaselineStore store(windows.platform());
  Save(store);
  records[0].command = "C:\\first.exe";
  Save(store);
  const TBaseline first = written;
  records[0].command = "C:\\second.exe";
  Save(store);
  const auto whole = *windows.files.Contents(journal);

  // A crash while adding a record: what it said is not taken, and nothing is added after it.
  for (const std::size_t cut : {std::size_t{1}, std::size_t{5}, std::size_t{20}}) {
    // Cutting 1, 5 or 20 bytes always damages the last record, which holds the second change, so
    // loading stops at the first.
    windows.files.AddFile(journal, std::vector<std::uint8_t>(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut)));
    const TBaselineLoad load = LoadBaseline(windows.platform());
    ASSERT_EQ(load.state, TBaselineLoad::State::Loaded);
    EXPECT_EQ(BySection(load.baseline), BySection(first));
    // A torn tail means no more records may be appended after it; the next save must rewrite the
    // file.
    EXPECT_FALSE(load.files.addable);
  }
  TBaselineStore restarted(windows.platform());
  restarted.Know(LoadBaseline(windows.platform()));
  ASSERT_TRUE(Save(restarted));
  EXPECT_FALSE(windows.files.Exists(journal));
  ExpectLoadedAsWritten();

  // The file written whole again (or put back from elsewhere): an old journal follows other bytes.
  windows.files.AddFile(journal, whole);
  // The file now has other bytes than the journal was written after, so the old journal is ignored
  // and loading matches the whole file alone.
  ExpectLoadedAsWritten();

  // A record written whole that no writer made, or a journal of another version, is said so.
  std::vector<std::uint8_t> forged = whole;
  // Keeps the first 40 bytes of the real journal and appends one record whose CRC-32 over its one
  // byte is correct, so only something other than a checksum can reject it.
  forged.resize(40);
  const std::vector<std::uint8_t> record = {9};
  const std::uint32_t crc = Crc32(record, 1);
  forged.insert(forged.end(), {1, 0, 0, 0, 9});
  for (int i = 0; i < 4; ++i) forged.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  std::vector<std::uint8_t> newer = forged;
  // Byte 4 is set to 2, which the expected message reports as format version 2.
  newer[4] = 2;
  const auto digest = platform::Sha256Of(*windows.files.Contents(path));
  // Bytes 8 onward of the forged copy get the SHA-256 of the current baseline file, so it is tied
  // to that file and is read rather than ignored; newer was copied before this.
  std::copy(digest.begin(), digest.end(), forged.begin() + 8);
  for (const auto& [bytes, what, suffix] :
       {std::tuple{forged, std::string("is damaged"), std::string(".damaged")},
        std::tuple{newer, std::string("was written in another format (version 2)"), std::string(".v2")}}) {
    windows.files.AddFile(journal, bytes);
    const TBaselineLoad load = LoadBaseline(windows.platform());
    EXPECT_EQ(load.state, TBaselineLoad::State::Unusable);
    EXPECT_EQ(load.message, "The stored baseline " + journal + " " + what + "; it was kept as " + journal + suffix +
                                " and a new one is taken");
    // The rejected journal is kept under a suffixed name with its bytes unchanged.
    EXPECT_EQ(windows.files.Contents(journal + suffix), bytes);
  }
}

TEST_F(BaselineStoreTest, WhenTheJournalCannotBeAddedToTheFileIsWrittenWholeAndAFailureIsNeverTakenAsStored) {
  TBaselineStore store(windows.platform());
  Save(store);
  records[0].command = "C:\\first.exe";
  Save(store);
  // Part of a record written, then the disk full, and the file not written either.
  windows.files.SetHook([&](const FileOperation& op) {
    // A journal write adds five bytes of a record and then fails, as a disk that filled up
    // mid-write would.
    if (op.kind == FileOperation::Kind::Write && op.path == journal) {
      std::vector<std::uint8_t> torn = *windows.files.Contents(journal);
      torn.insert(torn.end(), {40, 0, 0, 0, 3});
      windows.files.AddFile(journal, torn);
      return false;
    }
    // Every operation on a path containing "baseline.dat", the temporary file included, fails too,
    // so the store cannot fall back to a whole write either.
    return op.path.find("baseline.dat") == std::string::npos;
  });
  records[0].command = "C:\\second.exe";
  try {
    Save(store);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot save the stored baseline " + path);
  }
  // Nothing is added after the torn record: the next save writes the file whole.
  windows.files.SetHook(nullptr);
  // With the journal ending in a torn record, the store writes the file whole and drops the
  // journal rather than appending after it.
  ASSERT_TRUE(Save(store));
  EXPECT_FALSE(windows.files.Exists(journal));
  ExpectLoadedAsWritten();

  records[0].command = "C:\\third.exe";
  Save(store);
  ASSERT_TRUE(windows.files.Exists(journal));
  // Only journal writes fail now; the save must still succeed by writing the file whole.
  windows.files.SetHook([&](const FileOperation& op) { return !(op.kind == FileOperation::Kind::Write && op.path == journal); });
  records[0].command = "C:\\fourth.exe";
  ASSERT_TRUE(Save(store));
  EXPECT_FALSE(windows.files.Exists(journal));
  ExpectLoadedAsWritten();

  // Removed by another program meanwhile, the journal is not made anew without its header.
  windows.files.SetHook(nullptr);
  records[0].command = "C:\\fifth.exe";
  Save(store);
  // The journal is deleted behind the store's back; the next save must still load as written.
  ASSERT_TRUE(windows.files.RemoveFile(journal));
  records[0].command = "C:\\sixth.exe";
  ASSERT_TRUE(Save(store));
  ExpectLoadedAsWritten();
}

}  // namespace korvalis::app
