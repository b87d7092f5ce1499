// Naming a read's new entries: names already equal to their 8.3 form take
// it first, then names that only needed upper-casing (the smallest host name
// in byte order wins a shared one), then every other name gets an alias in
// byte order of the host names, numbered by a counter per alias prefix
// ("LONGNA~1", "LONGNA~2", ... "LONGN~10", ...). A prefix whose numbers run
// out leaves its further names unlisted, never misnamed. Only the aliased
// names are sorted, by the bytes after their common prefix.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Names.hpp"

namespace dos::names {

namespace {
bool ranOut = false;  // some alias prefix of some table has used up its numbers
}  // namespace

bool AliasesRanOut() {
  return ranOut;
}

DosName Table::NextAlias(std::string_view fbase, std::string_view fext, AliasMemo& memo) {
  static constexpr uint32_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (memo.Level == nullptr || memo.Base != fbase || memo.Ext != fext) {
    std::string levelKey;
    levelKey.append(fbase).append(1, '|').append(fext);
    memo = AliasMemo{};
    memo.Base.assign(fbase);
    memo.Ext.assign(fext);
    memo.Level = &level_[levelKey];
  }
  // Lowest tail length not yet used up for this base: a hint that saves
  // walking the shorter tails again; the counters stay the authority.
  uint8_t& from = *memo.Level;
  for (int digits = std::max<int>(1, from); digits <= 6; ++digits) {
    from = static_cast<uint8_t>(digits);
    const std::string_view base = fbase.substr(0, std::min<size_t>(fbase.size(), 7 - digits));
    if (memo.Digits != digits) {
      std::string key;
      key.append(base).append(1, '|').append(fext).append(1, '|').append(1, '0' + digits);
      memo.Counter = &next_.try_emplace(key, kPow10[digits - 1]).first->second;
      memo.Digits = digits;
    }
    for (uint32_t& n = *memo.Counter; n < kPow10[digits];) {
      char cand[16];
      size_t len = base.size();
      std::memcpy(cand, base.data(), len);
      cand[len++] = '~';
      char tail[8];
      uint32_t v = n++;
      for (int at = digits - 1; at >= 0; --at, v /= 10) {
        tail[at] = static_cast<char>('0' + v % 10);
      }
      std::memcpy(cand + len, tail, static_cast<size_t>(digits));
      len += static_cast<size_t>(digits);
      if (!fext.empty()) {
        cand[len++] = '.';
        std::memcpy(cand + len, fext.data(), fext.size());
        len += fext.size();
      }
      // Numbers from the counters never repeat a name they gave; only a
      // name holding "~" given otherwise can be in the way.
      const std::string_view name(cand, len);
      if (tildeNames_ == 0 || FindDosId(name) == Index::kNone) {
        DosName out;
        out.Set(name);
        return out;
      }
    }
  }
  ranOut = true;
  return DosName{};  // every number of this prefix is taken: the entry stays unlisted
}

namespace {

// Entry::Mark while a read is named: the name's kind in the low bits, and
// whether it holds its upper-cased name from this read.
constexpr uint8_t kKindBits = 3;
constexpr uint8_t kUpperHolder = 4;
constexpr uint8_t kTwice = 8;  // listed twice in one read: the later one is dropped

NameKind KindMark(const Entry& e) {
  return static_cast<NameKind>(e.Mark & kKindBits);
}

// One aliased name in the sort: the 8 bytes after the names' common prefix,
// big-endian, so most comparisons are one integer compare.
struct SortItem {
  uint32_t KeyHigh, KeyLow;  // (halves, so an item is 12 bytes)
  uint32_t Id;               // the entry
  uint64_t Key() const { return uint64_t{KeyHigh} << 32 | KeyLow; }
};

uint64_t KeyAt(std::string_view s, size_t from) {
  uint64_t k = 0;
  for (size_t i = 0; i < 8; ++i) {
    k = (k << 8) | (from + i < s.size() ? static_cast<unsigned char>(s[from + i]) : 0u);
  }
  return k;
}

}  // namespace

// An upper-cased name goes to the smallest host name (in byte order) of this
// read that asks for it, unless an older entry holds it; the others get
// aliases with the rest.
void Table::NameUpper(uint32_t id, std::vector<uint32_t>& aliased) {
  Entry& e = At(id);
  DosName dos;
  (void)KindOf(e.Host(), &dos);
  const uint64_t hash = HashName(dos);
  const auto same = [&](uint32_t x) { return At(x).Dos.View() == dos.View(); };
  const uint32_t holder = byDos_.Find(hash, same);
  if (holder == Index::kNone) {
    GiveName(id, dos);
    e.Mark |= kUpperHolder;
    return;
  }
  Entry& h = At(holder);
  if ((h.Mark & kUpperHolder) == 0 || !(e.Host() < h.Host())) {
    aliased.push_back(id);
    return;
  }
  byDos_.Replace(hash, same, id);
  e.Dos = h.Dos;
  e.Mark |= kUpperHolder;
  h.Dos.clear();
  h.Mark &= static_cast<uint8_t>(~kUpperHolder);
  aliased.push_back(holder);
}

void Table::EndRead() {
  // The new host names join the index now that the read's size is known,
  // their hashes worked out a few ahead so that the slots they probe are
  // fetched in the meantime. A name listed twice (a directory changing while
  // it is read) is kept once.
  byHost_.Reserve(count_, lastId_, HostHash());
  constexpr size_t kAhead = 8;
  uint64_t hashes[kAhead];
  const auto hashAhead = [&](size_t k) {
    hashes[k % kAhead] = HashName(At(fresh_[k]).Host());
    byHost_.Prefetch(hashes[k % kAhead]);
  };
  for (size_t k = 0; k < fresh_.size() && k < kAhead; ++k) {
    hashAhead(k);
  }
  for (size_t k = 0; k < fresh_.size(); ++k) {
    const uint32_t id = fresh_[k];
    const uint64_t hash = hashes[k % kAhead];
    if (k + kAhead < fresh_.size()) {
      hashAhead(k + kAhead);
    }
    Entry& e = At(id);
    const std::string_view host = e.Host();
    if (!byHost_.InsertNew(
            hash, id, [&](uint32_t x) { return At(x).Host() == host; }, HostHash())) {
      e.Mark = kTwice;
      e.Seen = 0;
    }
  }
  byDos_.Reserve(count_, lastId_, DosHash());
  std::vector<uint32_t> aliased;
  for (uint32_t id : fresh_) {
    Entry& e = At(id);
    if ((e.Mark & kTwice) != 0) {
      continue;
    }
    const NameKind kind = KindMark(e);
    DosName dos;
    if (kind == NameKind::Exact && (KindOf(e.Host(), &dos), FindDosId(dos) == Index::kNone)) {
      GiveName(id, dos);
    } else if (kind != NameKind::Upper) {
      aliased.push_back(id);
    }
  }
  for (uint32_t id : fresh_) {
    if ((At(id).Mark & kTwice) == 0 && KindMark(At(id)) == NameKind::Upper) {
      NameUpper(id, aliased);
    }
  }
  GiveAliases(aliased);
  for (uint32_t id : fresh_) {
    At(id).Mark = 0;
  }
  fresh_.clear();
  fresh_.shrink_to_fit();
  loaded_ = true;
}

// Aliases in byte order of the host names. Each name's alias material is
// made as it is named; the entries and index slots of the coming names are
// fetched ahead.
void Table::GiveAliases(std::vector<uint32_t>& aliased) {
  if (aliased.empty()) {
    return;
  }
  const std::string_view first = At(aliased[0]).Host();
  size_t common = first.size();
  for (uint32_t id : aliased) {
    const std::string_view h = At(id).Host();
    size_t k = 0;
    const size_t limit = std::min(common, h.size());
    while (k < limit && h[k] == first[k]) {
      ++k;
    }
    common = k;
  }
  std::vector<SortItem> items(aliased.size());
  for (size_t k = 0; k < aliased.size(); ++k) {
    const uint64_t key = KeyAt(At(aliased[k]).Host(), common);
    items[k] = SortItem{static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key), aliased[k]};
  }
  std::vector<uint32_t>().swap(aliased);
  const size_t rest = common + 8;
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.Key() != b.Key()) {
      return a.Key() < b.Key();
    }
    const std::string_view x = At(a.Id).Host(), y = At(b.Id).Host();
    return x.substr(std::min(rest, x.size())) < y.substr(std::min(rest, y.size()));
  });
  // Names are made a few ahead of where they are stored, in a ring, so the
  // index slot each one goes to can be fetched in the meantime.
  constexpr size_t kAhead = 8;
  struct Made {
    DosName Name;
    uint64_t Hash;
  } ring[kAhead];
  AliasMemo memo;
  const auto make = [&](size_t k) {
    NameForm f;
    AliasMaterial(At(items[k].Id).Host(), f);
    Made& m = ring[k % kAhead];
    m.Name = NextAlias(f.AliasBase(), f.AliasExt(), memo);
    m.Hash = HashName(m.Name);
    byDos_.Prefetch(m.Hash);
    __builtin_prefetch(&At(items[k].Id), 1);
  };
  for (size_t k = 0; k < items.size() && k < kAhead; ++k) {
    make(k);
  }
  for (size_t k = 0; k < items.size(); ++k) {
    const Made m = ring[k % kAhead];
    if (k + kAhead < items.size()) {
      make(k + kAhead);
    }
    Entry& e = At(items[k].Id);
    e.Dos = m.Name;
    if (!e.Dos.empty()) {
      byDos_.Insert(m.Hash, items[k].Id, DosHash());
    }
  }
}

}  // namespace dos::names
