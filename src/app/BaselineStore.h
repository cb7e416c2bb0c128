#pragma once
// Keeps the stored baseline up to date at the cost of what changed. What the files hold is known
// by a digest of each stored entry; a change is added to the journal beside the file, naming an
// unchanged entry by its position. The file is written whole only when nothing stored is known
// or the journal would grow larger than the file.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/Baseline.h"

namespace korvalis::app {

class TBaselineStore {
 public:
  using SignerOf = std::function<std::string(const catalogue::TStartup&)>;

  explicit TBaselineStore(const platform::Platform& platform) : platform_(platform) {}

  // What the files held when they were read at the start; without it the next save is whole.
  void Know(const TBaselineLoad& load);
  // Stores the catalogue's entries with their signers, the places guarded and the refusals;
  // false when the files hold just that already. Fails with "Cannot save the stored baseline
  // %s", and then the next save writes the file whole.
  bool Save(const catalogue::TStartups& catalogue, const SignerOf& signerOf, catalogue::SectionSet places,
            const std::vector<TRefusal>& refusals);

  // The sizes the last save left, for the benchmark.
  std::uint64_t FileSize() const { return fileSize_; }
  std::uint64_t JournalSize() const { return journalSize_; }

 private:
  using Digest = std::array<std::uint8_t, 32>;
  static Digest DigestOf(const std::vector<std::uint8_t>& bytes);
  // What differs from what the files hold, and (when it may be added) the journal's records of it.
  struct Changes {
    bool any = false;
    std::vector<std::pair<catalogue::Section, std::vector<Digest>>> places;  // the entries' digests now
    Digest refusals{};
    std::vector<std::uint8_t> records;
  };
  Changes Find(const catalogue::TStartups& catalogue, const SignerOf& signerOf, catalogue::SectionSet places,
               const std::vector<TRefusal>& refusals) const;
  // False when the records could not be added; they may then have been in part.
  bool AddToJournal(const std::vector<std::uint8_t>& records);
  void WriteWhole(const catalogue::TStartups& catalogue, const SignerOf& signerOf, catalogue::SectionSet places,
                  const std::vector<TRefusal>& refusals);

  platform::Platform platform_;
  bool known_ = false;    // the digests below are what the files hold
  bool addable_ = false;  // a change may be added to the journal
  std::string fileDigest_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t journalSize_ = 0;
  std::vector<std::vector<Digest>> entries_;  // by section, in the stored order
  Digest refusals_{};
  catalogue::SectionSet places_;
};

}  // namespace korvalis::app
