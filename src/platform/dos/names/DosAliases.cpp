// Naming a read's new entries: names already equal to their 8.3 form take
// it first, then names that only needed upper-casing (the smallest host name
// in byte order wins a shared one), then every other name gets an alias in
// byte order of the host names, numbered by a counter per alias prefix
// ("LONGNA~1", "LONGNA~2", ... "LONGN~10", ...). Once a prefix's numbers
// run out (past "L~999999") its further names get an alias whose base is
// made from a hash of the host name: the base's first two characters and
// four hex digits ("LO3F2A~1"), so every host name still gets a DOS name.
// Only the aliased names are sorted, by the bytes after their common prefix.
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

namespace {

constexpr uint32_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int kHashRounds = 64;  // rounds keeping two characters of the base

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// Appends "." and the extension, when there is one.
size_t PutExt(char* cand, size_t len, std::string_view ext) {
  if (!ext.empty()) {
    cand[len++] = '.';
    std::memcpy(cand + len, ext.data(), ext.size());
    len += ext.size();
  }
  return len;
}

}  // namespace

DosName NumberedAlias(std::string_view fbase, std::string_view fext, uint32_t n) {
  int digits = 1;
  while (digits < 6 && n >= kPow10[digits]) {
    ++digits;
  }
  const size_t keep = std::min<size_t>(fbase.size(), static_cast<size_t>(7 - digits));
  char cand[16];
  std::memcpy(cand, fbase.data(), keep);
  size_t len = keep;
  cand[len++] = '~';
  for (int at = digits - 1; at >= 0; --at, n /= 10) {
    cand[len + static_cast<size_t>(at)] = static_cast<char>('0' + n % 10);
  }
  len += static_cast<size_t>(digits);
  len = PutExt(cand, len, fext);
  DosName out;
  out.Set(std::string_view(cand, len));
  return out;
}

DosName HashedAlias(uint64_t hostHash, std::string_view fbase, std::string_view fext, int round,
                    int tail) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint64_t h = Mix(hostHash + static_cast<uint64_t>(round) * 0x9E3779B97F4A7C15ull);
  char cand[16];
  const size_t keep = round < kHashRounds ? std::min<size_t>(fbase.size(), 2) : 0;
  std::memcpy(cand, fbase.data(), keep);
  size_t len = keep;
  const int digits = keep == 0 ? 6 : 4;
  for (int d = digits - 1; d >= 0; --d) {
    cand[len++] = kHex[(h >> (4 * d)) & 0xF];
  }
  cand[len++] = '~';
  cand[len++] = static_cast<char>('0' + tail);
  len = PutExt(cand, len, fext);
  DosName out;
  out.Set(std::string_view(cand, len));
  return out;
}

DosName Table::NextAlias(std::string_view fbase, std::string_view fext, AliasMemo& memo,
                         uint32_t* code) {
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
    if (memo.Digits != digits) {
      const std::string_view base = fbase.substr(0, std::min<size_t>(fbase.size(), 7 - digits));
      std::string key;
      key.append(base).append(1, '|').append(fext).append(1, '|').append(1, '0' + digits);
      memo.Counter = &next_.try_emplace(key, kPow10[digits - 1]).first->second;
      memo.Digits = digits;
    }
    for (uint32_t& n = *memo.Counter; n < kPow10[digits];) {
      const uint32_t tail = n++;
      const DosName name = NumberedAlias(fbase, fext, tail);
      // Numbers from the counters never repeat a name they gave; only a
      // name holding "~" given otherwise can be in the way.
      if (tildeNames_ == 0 || FindDosId(name.View()) == Index::kNone) {
        *code = Entry::kNumbered + tail;
        return name;
      }
    }
  }
  return DosName{};  // every number of this prefix is taken
}

DosName Table::HashAlias(std::string_view host, std::string_view fbase, std::string_view fext,
                         uint32_t* code) {
  // The base's first two characters and four hex digits of the host name's
  // hash, then "~1" to "~9"; when all nine are taken the hash is stirred
  // again. Should the two characters' names be used up, six hex digits of
  // the hash make the whole base.
  const uint64_t seed = HashName(host);
  for (int round = 0; round < 2 * kHashRounds; ++round) {
    for (int tail = 1; tail <= 9; ++tail) {
      const DosName name = HashedAlias(seed, fbase, fext, round, tail);
      if (FindDosId(name.View()) == Index::kNone) {
        *code = Entry::kHashed + static_cast<uint32_t>(round) * 16 + static_cast<uint32_t>(tail);
        return name;
      }
    }
  }
  ranOut = true;
  return DosName{};  // every try was taken: the entry stays unlisted
}

namespace {

NameKind KindMark(const Entry& e) {
  return static_cast<NameKind>(e.Mark & Table::kKindBits);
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
void Table::NameUpper(uint32_t id) {
  Entry& e = At(id);
  DosName dos;
  (void)KindOf(e.Host(), &dos);
  const uint64_t hash = HashName(dos);
  const auto same = [&](uint32_t x) { return At(x).Dos().View() == dos.View(); };
  const uint32_t holder = byDos_.Find(hash, same);
  if (holder == Index::kNone) {
    GiveName(id, Entry::kOwnForm, dos);
    e.Mark |= kUpperHolder;
    return;
  }
  Entry& h = At(holder);
  if ((h.Mark & kUpperHolder) == 0 || !(e.Host() < h.Host())) {
    e.Mark |= kToAlias;
    return;
  }
  byDos_.Replace(hash, same, id);
  e.SetCode(Entry::kOwnForm);  // the same upper-cased form
  e.Mark |= kUpperHolder;
  h.SetCode(Entry::kNoName);
  h.Mark = static_cast<uint8_t>((h.Mark & ~kUpperHolder) | kToAlias);
}

bool Table::NextFresh(Cursor& c, uint32_t& id) const {
  for (; c.Chunk < chunks_.size(); ++c.Chunk, c.At = 0) {
    const Chunk& ch = chunks_[c.Chunk];
    while (c.At < ch.Used) {
      const uint32_t at = c.At;
      const Entry& e = *std::launder(reinterpret_cast<const Entry*>(ch.Bytes.get() + at));
      c.At += static_cast<uint32_t>(RecordSize(e.Host().size()));
      if ((e.Mark & kFresh) != 0) {
        id = c.Chunk << kChunkBits | at / 2;
        return true;
      }
    }
  }
  return false;
}

void Table::EndRead() {
  // The new entries lie in the store from where the read began, each marked.
  // Their host names join the index now that the read's size is known, the
  // hashes worked out a few ahead so that the slots they probe are fetched
  // in the meantime. A name listed twice (a directory changing while it is
  // read) is kept once.
  byHost_.Reserve(count_, lastId_, HostHash());
  constexpr size_t kAhead = 8;
  struct Ahead {
    uint32_t Id;
    uint64_t Hash;
  } ring[kAhead];
  Cursor ahead = readFrom_;
  const auto fetch = [&](size_t k) {
    uint32_t id;
    if (!NextFresh(ahead, id)) {
      return false;
    }
    ring[k % kAhead] = Ahead{id, HashName(At(id).Host())};
    byHost_.Prefetch(ring[k % kAhead].Hash);
    return true;
  };
  size_t fetched = 0;
  while (fetched < kAhead && fetch(fetched)) {
    ++fetched;
  }
  for (size_t k = 0; k < fetched; ++k) {
    const Ahead a = ring[k % kAhead];
    if (fetch(fetched)) {
      ++fetched;
    }
    Entry& e = At(a.Id);
    const std::string_view host = e.Host();
    if (!byHost_.InsertNew(
            a.Hash, a.Id, [&](uint32_t x) { return At(x).Host() == host; }, HostHash())) {
      e.Mark = 0;  // the later one is dropped
      e.Seen = 0;
    }
  }
  // The DOS index is made room for the names this read gives their own
  // 8.3 forms; the aliases' room comes once they are made (GiveAliases).
  uint32_t id;
  size_t aliased = 0;
  for (Cursor c = readFrom_; NextFresh(c, id);) {
    aliased += KindMark(At(id)) == NameKind::Alias ? 1 : 0;
  }
  byDos_.Reserve(count_ - aliased, lastId_, DosHash());
  for (Cursor c = readFrom_; NextFresh(c, id);) {
    Entry& e = At(id);
    const NameKind kind = KindMark(e);
    DosName dos;
    if (kind == NameKind::Exact && (KindOf(e.Host(), &dos), FindDosId(dos) == Index::kNone)) {
      GiveName(id, Entry::kOwnForm, dos);
    } else if (kind != NameKind::Upper) {
      e.Mark |= kToAlias;
    }
  }
  for (Cursor c = readFrom_; NextFresh(c, id);) {
    if (KindMark(At(id)) == NameKind::Upper) {
      NameUpper(id);
    }
  }
  GiveAliases();
  readFrom_ =
      Cursor{static_cast<uint32_t>(chunks_.size()), 0};  // nothing is new until the next read
  loaded_ = true;
}

// A large read's numbered aliases join the DOS index once the sort's items
// have been given back, each name made again from its entry and its hash worked
// out a few ahead so that the slot it goes to is fetched in the meantime;
// the read's marks are cleared on the way.
void Table::IndexAliasesAfter() {
  byDos_.Reserve(count_, lastId_, DosHash());
  struct Ahead {
    uint32_t Id;
    uint64_t Hash;
  } ring[8];
  Cursor ahead = readFrom_;
  const auto next = [&](Ahead& a) {
    uint32_t at;
    while (NextFresh(ahead, at)) {
      Entry& e = At(at);
      const bool numbered = (e.Mark & kToAlias) != 0 && e.Code() >= Entry::kNumbered;
      e.Mark = 0;
      if (numbered) {
        a = Ahead{at, HashName(e.Dos())};
        byDos_.Prefetch(a.Hash);
        return true;
      }
    }
    return false;
  };
  size_t queued = 0;
  while (queued < std::size(ring) && next(ring[queued])) {
    ++queued;
  }
  for (size_t k = 0; k < queued; ++k) {
    const Ahead a = ring[k % std::size(ring)];
    if (next(ring[queued % std::size(ring)])) {
      ++queued;
    }
    byDos_.Insert(a.Hash, a.Id, DosHash());
  }
}

// Aliases in byte order of the host names. Each name's alias material is
// made as it is named, the entries of the coming names fetched ahead. A
// read of up to kIndexAtOnce aliases indexes each name as it is made; a
// larger one indexes them afterwards, once the sort's work space is given
// back, so that a first look at a large directory never holds the sort's
// items (12 bytes a name) and the DOS index's room for them (5) at once.
// Either way the counters never give a name twice, and a name given
// otherwise that they could meet is in the index already.
void Table::GiveAliases() {
  constexpr size_t kIndexAtOnce = size_t{1} << 18;
  size_t n = 0, common = 0;
  std::string_view first;
  uint32_t id;
  for (Cursor c = readFrom_; NextFresh(c, id);) {
    const Entry& e = At(id);
    if ((e.Mark & kToAlias) == 0) {
      continue;
    }
    const std::string_view h = e.Host();
    if (n++ == 0) {
      first = h;
      common = h.size();
    }
    size_t k = 0;
    const size_t limit = std::min(common, h.size());
    while (k < limit && h[k] == first[k]) {
      ++k;
    }
    common = k;
  }
  const bool atOnce = n < kIndexAtOnce;
  std::vector<SortItem> items;
  items.reserve(n);
  for (Cursor c = readFrom_; NextFresh(c, id);) {
    Entry& e = At(id);
    if ((e.Mark & kToAlias) != 0) {
      const uint64_t key = KeyAt(e.Host(), common);
      items.push_back(SortItem{static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key), id});
    }
    if (atOnce) {
      e.Mark = 0;
    }
  }
  const size_t rest = common + 8;
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.Key() != b.Key()) {
      return a.Key() < b.Key();
    }
    const std::string_view x = At(a.Id).Host(), y = At(b.Id).Host();
    return x.substr(std::min(rest, x.size())) < y.substr(std::min(rest, y.size()));
  });
  if (atOnce) {
    byDos_.Reserve(count_, lastId_, DosHash());
  }
  // Names are made a few ahead of where they are stored, in a ring, so the
  // index slot each one goes to can be fetched in the meantime; the entries
  // themselves, taken in sorted order from all over the store, are fetched
  // as far again ahead of the making (their address worked out here, since
  // through At() the compiler leaves the fetch out).
  constexpr size_t kAhead = 8;
  struct Made {
    uint32_t Code;
    uint64_t Hash;
  } ring[kAhead];
  AliasMemo memo;
  const auto fetch = [&](uint32_t at) {
    __builtin_prefetch(chunks_[at >> kChunkBits].Bytes.get() + size_t{at & kOffsetMask} * 2, 1);
  };
  const size_t count = items.size();
  for (size_t k = 0; k < count && k < 2 * kAhead; ++k) {
    fetch(items[k].Id);
  }
  const auto make = [&](size_t k) {
    if (k + kAhead < count) {
      fetch(items[k + kAhead].Id);
    }
    NameForm f;
    AliasMaterial(At(items[k].Id).Host(), f);
    Made& m = ring[k % kAhead];
    m.Code = Entry::kNoName;
    m.Hash = 0;
    const DosName name = NextAlias(f.AliasBase(), f.AliasExt(), memo, &m.Code);
    if (atOnce) {
      m.Hash = HashName(name);
      byDos_.Prefetch(m.Hash);
    }
  };
  for (size_t k = 0; k < count && k < kAhead; ++k) {
    make(k);
  }
  std::vector<uint32_t> outOfNumbers;
  for (size_t k = 0; k < count; ++k) {
    const Made m = ring[k % kAhead];
    if (k + kAhead < count) {
      make(k + kAhead);
    }
    At(items[k].Id).SetCode(m.Code);
    if (m.Code == Entry::kNoName) {
      outOfNumbers.push_back(items[k].Id);
    } else if (atOnce) {
      byDos_.Insert(m.Hash, items[k].Id, DosHash());
    }
  }
  if (!atOnce) {
    std::vector<SortItem>().swap(items);
    IndexAliasesAfter();
  }
  // Names whose prefix ran out of numbers are named, in sorted order, once
  // every numbered alias of this read is in the index.
  for (const uint32_t at : outOfNumbers) {
    NameForm f;
    AliasMaterial(At(at).Host(), f);
    uint32_t code = Entry::kNoName;
    const DosName dos = HashAlias(At(at).Host(), f.AliasBase(), f.AliasExt(), &code);
    if (!dos.empty()) {
      GiveName(at, code, dos);
    }
  }
}

}  // namespace dos::names
