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

constexpr uint8_t kUpperHolder = 1;  // holds its upper-cased name from this read

// One aliased name in the sort: the 8 bytes after the names' common prefix,
// big-endian, so most comparisons are one integer compare.
struct SortItem {
  uint64_t Key;
  uint32_t Id;  // the entry
  uint8_t BaseLen, ExtLen;
  char Base[8];
  char Ext[3];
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
void Table::NameUpper(uint32_t i, std::vector<uint32_t>& aliased) {
  Entry& e = At(fresh_[i]);
  const NameForm& f = forms_[i];
  const uint64_t hash = HashName(f.Dos);
  const auto same = [&](uint32_t id) { return At(id).Dos.View() == f.Dos.View(); };
  const uint32_t holder = byDos_.Find(hash, same);
  if (holder == Index::kNone) {
    GiveName(fresh_[i], f.Dos);
    e.Mark = kUpperHolder;
    return;
  }
  Entry& h = At(holder);
  if (h.Mark != kUpperHolder || !(e.Host < h.Host)) {
    aliased.push_back(i);
    return;
  }
  byDos_.Replace(hash, same, fresh_[i]);
  e.Dos = h.Dos;
  e.Mark = kUpperHolder;
  h.Dos.clear();
  h.Mark = 0;
  aliased.push_back(h.FreshAt);
}

void Table::EndRead() {
  const size_t n = fresh_.size();
  byDos_.Reserve(count_);
  std::vector<uint32_t> aliased;
  for (uint32_t i = 0; i < n; ++i) {
    const NameForm& f = forms_[i];
    if (f.Kind == NameKind::Exact && FindDosId(f.Dos) == Index::kNone) {
      GiveName(fresh_[i], f.Dos);
    } else if (f.Kind != NameKind::Upper) {
      aliased.push_back(i);
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (forms_[i].Kind == NameKind::Upper) {
      NameUpper(i, aliased);
    }
  }
  GiveAliases(aliased);
  for (uint32_t id : fresh_) {
    At(id).Mark = 0;
  }
  fresh_.clear();
  forms_.clear();
  loaded_ = true;
}

// Aliases in byte order of the host names. The sort carries each name's
// alias material, so the naming pass reads memory in order; the names are
// then stored with the coming entries and index slots fetched ahead.
void Table::GiveAliases(const std::vector<uint32_t>& aliased) {
  if (aliased.empty()) {
    return;
  }
  const std::string_view first = At(fresh_[aliased[0]]).Host;
  size_t common = first.size();
  for (uint32_t i : aliased) {
    const std::string_view h = At(fresh_[i]).Host;
    size_t k = 0;
    const size_t limit = std::min(common, h.size());
    while (k < limit && h[k] == first[k]) {
      ++k;
    }
    common = k;
  }
  std::vector<SortItem> items(aliased.size());
  for (size_t k = 0; k < aliased.size(); ++k) {
    const uint32_t i = aliased[k];
    const NameForm& f = forms_[i];
    SortItem& item = items[k];
    item.Key = KeyAt(At(fresh_[i]).Host, common);
    item.Id = fresh_[i];
    item.BaseLen = f.BaseLen;
    item.ExtLen = f.ExtLen;
    std::memcpy(item.Base, f.Base, sizeof item.Base);
    std::memcpy(item.Ext, f.Ext, sizeof item.Ext);
  }
  const size_t rest = common + 8;
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.Key != b.Key) {
      return a.Key < b.Key;
    }
    const std::string_view x = At(a.Id).Host, y = At(b.Id).Host;
    return x.substr(std::min(rest, x.size())) < y.substr(std::min(rest, y.size()));
  });
  std::vector<DosName> names(items.size());
  std::vector<uint64_t> hashes(items.size());
  AliasMemo memo;
  for (size_t k = 0; k < items.size(); ++k) {
    const SortItem& item = items[k];
    names[k] = NextAlias({item.Base, item.BaseLen}, {item.Ext, item.ExtLen}, memo);
    hashes[k] = HashName(names[k]);
  }
  constexpr size_t kAhead = 8;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k + kAhead < items.size()) {
      __builtin_prefetch(&At(items[k + kAhead].Id), 1);
      byDos_.Prefetch(hashes[k + kAhead]);
    }
    Entry& e = At(items[k].Id);
    e.Dos = names[k];
    if (!e.Dos.empty()) {
      byDos_.Insert(hashes[k], items[k].Id);
    }
  }
}

}  // namespace dos::names
