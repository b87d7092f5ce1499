// Sorting a list of 1,000,000 entries: SortList in memory against the
// strong way to sort the same list, "compute the keys once, std::sort of
// (key, index)": each node's payload copied out with its whole key text
// (at most 22 bytes, read as three big-endian words with its length in the
// last byte) and its place, the pairs sorted (ties by place, so equal keys
// keep their list order), the payloads written back in that order (the
// std::sort alone is printed beside, with no goal). Goal:
// at most 1.0x for every key. SortList with a small free block, going
// through the work file in sorted runs, against the same baseline (goal:
// at most 1.3x); the three must give the same order, ties included. Then
// the date sort of a list whose keys are all equal. Every side starts from
// the list as it was built (its nodes linked in the order they were made,
// as a directory read leaves them), with its unsorted payloads. Printed
// beside, with no goal: the name sort of a list that a date sort has put
// in date order. The
// three sides take turns round by round; medians of five rounds with their
// spread, CPU time beside wall time; exit code 1 when a goal is missed.
// Usage: sort_bench [entries] [small-block-bytes]  (runs in a fresh directory)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchUtil.hpp"
#include "core/List.hpp"
#include "core/Records.hpp"
#include "platform/Dos.hpp"
#include "scan/Sort.hpp"

namespace {

std::vector<PackedEntry> MakeEntries(int n) {
  std::vector<PackedEntry> out;
  out.reserve(static_cast<std::size_t>(n));
  uint64_t x = 88172645463325252u;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    DirEntry e{};
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::snprintf(buf, sizeof buf, "%c%07u %s", 'A' + int(x % 26), unsigned((x >> 8) % 10000000u),
                  (x & 3) == 0   ? "TXT"
                  : (x & 3) == 1 ? "CPP"
                  : (x & 3) == 2 ? "H  "
                                 : "   ");
    e.Name.Set(buf);
    std::snprintf(buf, sizeof buf, "%8u", unsigned((x >> 20) % 99999999u));
    e.SizeText.Set(buf);
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", unsigned(1 + (x >> 30) % 12),
                  unsigned(1 + (x >> 34) % 28), unsigned((x >> 40) % 100));
    e.DateText.Set(buf);
    const unsigned hour = unsigned((x >> 47) % 12);
    std::snprintf(buf, sizeof buf, " %02u:%02u%c", hour == 0 ? 12 : hour, unsigned((x >> 51) % 60),
                  (x >> 57) & 1 ? 'p' : 'a');
    e.TimeText.Set(buf);
    e.Attr = 0x20;
    e.Marked = (x >> 60) & 1;
    out.push_back(PackedEntry::FromTexts(e));
  }
  return out;
}

// The baseline's item: the whole key text, zero padded, as three
// big-endian words with the text's length in the last byte (so that a text
// that is a prefix of another comes first), and the node's place.
struct KeyAndPlace {
  uint64_t W[3];
  uint32_t Place;
};

uint64_t BigEndianWord(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// The list as it was built: its nodes linked in the order they were made
// (the memory order of a freshly read directory), each with its unsorted
// payload.
struct BenchList {
  std::vector<ListNode*> Nodes;  // in the order they were made
  ListNode* Head = nullptr;
  ListNode* Tail = nullptr;
  void Reload(const std::vector<PackedEntry>& entries) {
    ListNode* prev = nullptr;
    for (std::size_t i = 0; i < Nodes.size(); ++i) {
      ListNode* n = Nodes[i];
      n->Prev = prev;
      if (prev != nullptr) {
        prev->Next = n;
      }
      n->Next = nullptr;
      n->As<PackedEntry>() = entries[i];
      prev = n;
    }
    Head = Nodes.empty() ? nullptr : Nodes.front();
    Tail = prev;
  }
};

// The baseline on the list: keys computed once, std::sort of (key, place),
// the payloads written back in sorted order; sortSeconds gets the time of
// the std::sort alone.
void KeyIndexSort(ListNode* head, std::size_t count, char key, double& sortSeconds) {
  std::vector<PackedEntry> copy;
  std::vector<KeyAndPlace> keys;
  copy.reserve(count);
  keys.reserve(count);
  for (ListNode* n = head; n != nullptr; n = n->Next) {
    const PackedEntry& e = n->As<PackedEntry>();
    unsigned char text[kSortKeyMax + 8] = {};
    const std::size_t len = EntryKeyText(e, key, reinterpret_cast<char*>(text));
    text[23] = static_cast<unsigned char>(len);
    keys.push_back({{BigEndianWord(text), BigEndianWord(text + 8), BigEndianWord(text + 16)},
                    static_cast<uint32_t>(copy.size())});
    copy.push_back(e);
  }
  const double t0 = bench::Now();
  std::sort(keys.begin(), keys.end(), [](const KeyAndPlace& a, const KeyAndPlace& b) {
    if (a.W[0] != b.W[0]) {
      return a.W[0] < b.W[0];
    }
    if (a.W[1] != b.W[1]) {
      return a.W[1] < b.W[1];
    }
    if (a.W[2] != b.W[2]) {
      return a.W[2] < b.W[2];
    }
    return a.Place < b.Place;
  });
  sortSeconds = bench::Now() - t0;
  std::size_t i = 0;
  for (ListNode* n = head; n != nullptr; n = n->Next) {
    n->As<PackedEntry>() = copy[keys[i++].Place];
  }
}

// One SortList; leave > 0 keeps only that many bytes free for the sort.
bench::Run OneSortList(ListNode* head, char key, std::size_t leave, int& code) {
  const std::size_t avail = dos::MaxAvail();
  const std::size_t hogBytes = leave != 0 && avail > leave ? avail - leave : 0;
  void* hog = hogBytes != 0 ? dos::GetMem(hogBytes) : nullptr;
  const bench::Run r = bench::Measure([&] { code = SortList(head, key, 1); });
  if (hog != nullptr) {
    dos::FreeMem(hog, hogBytes);
  }
  return r;
}

std::vector<PackedEntry> Payloads(ListNode* head) {
  std::vector<PackedEntry> out;
  for (ListNode* n = head; n != nullptr; n = n->Next) {
    out.push_back(n->As<PackedEntry>());
  }
  return out;
}

bool SameOrder(const std::vector<PackedEntry>& a, const std::vector<PackedEntry>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return std::memcmp(&x, &y, sizeof x) == 0;
         });
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::size_t small = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 4u << 20;
  dos::InitMemory();
  // A directory of this run's own: runs at once must not share one, or the
  // first to finish removes the other's and its work file cannot be made.
  std::string made =
      (std::filesystem::temp_directory_path() / "agelist-sort-bench-XXXXXX").string();
  if (mkdtemp(made.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = made;
  std::filesystem::current_path(dir);
  struct Cleanup {  // every way out removes the directory
    std::filesystem::path Dir;
    ~Cleanup() {
      std::filesystem::current_path(Dir.parent_path());
      std::filesystem::remove_all(Dir);
    }
  } cleanup{dir};

  const std::vector<PackedEntry> entries = MakeEntries(count);
  BenchList list;
  for (const PackedEntry& e : entries) {
    AppendNode(list.Head, list.Tail, &e, kEntrySize);
    if (!ListOk) {
      std::fprintf(stderr, "arena too small for %d entries\n", count);
      return 1;
    }
    list.Nodes.push_back(list.Tail);
  }
  ListNode*& head = list.Head;
  std::printf("%d entries of %zu bytes; small free block %zu bytes (%.1f%% of the records)\n",
              count, kEntrySize, small, 100.0 * double(small) / (double(count) * kEntrySize));
  std::printf("medians of %d runs [min-max], CPU beside\n", bench::kRepeats);
  bench::Goals goals;
  bool ok = true;
  int differing = 0;  // sorts whose three orders are not one
  // One key's three sides, taking turns round by round, each on the list
  // as it was built, with the unsorted payloads (sorted first by `before`
  // when one is given); the orders of the last round compared.
  // Goals only for the list as it was built.
  const auto measure = [&](const std::vector<PackedEntry>& input, char key, const char* what,
                           char before = 0) {
    bench::Runs base, mem, paged;
    std::vector<double> sortAlone;
    std::vector<PackedEntry> order[3];
    int codes[3] = {0, 0, 0};
    for (int round = 0; round < bench::kRepeats; ++round) {
      for (int turn = 0; turn < 3; ++turn) {
        const int side = (round + turn) % 3;
        list.Reload(input);
        if (before != 0) {
          (void)SortList(head, before, 1);
        }
        int code = kSortDone;
        if (side == 0) {
          double alone = 0;
          base.Add(bench::Measure([&] { KeyIndexSort(head, input.size(), key, alone); }));
          sortAlone.push_back(alone);
        } else {
          (side == 1 ? mem : paged).Add(OneSortList(head, key, side == 1 ? 0 : small, code));
        }
        codes[side] = codes[side] != kSortDone ? codes[side] : code;
        order[side] = Payloads(head);
      }
    }
    const bool same = SameOrder(order[0], order[1]) && SameOrder(order[0], order[2]);
    differing += same ? 0 : 1;
    std::printf(
        "%s\n  (key, index) sort %s\n    of which std::sort %s\n  SortList          %s\n  "
        "paged             %s  codes %d %d, %s order\n",
        what, base.Text().c_str(), bench::MsText(bench::Summary(sortAlone)).c_str(),
        mem.Text().c_str(), paged.Text().c_str(), codes[1], codes[2], same ? "same" : "DIFFERENT");
    if (before == 0) {
      goals.Ratio(std::string(what) + " in memory / (key, index)", mem, base, 1.0);
      goals.Ratio(std::string(what) + " paged / (key, index)", paged, base, 1.3);
    } else {
      std::printf("  no goal: in memory %.2fx, paged %.2fx the baseline\n",
                  mem.W().Median / base.W().Median, paged.W().Median / base.W().Median);
    }
    ok = ok && codes[1] == kSortDone && codes[2] == kSortDone;
    return same;
  };
  for (char key : {'N', 'E', 'S', 'D', 'T'}) {
    (void)measure(entries, key, (std::string("sort ") + key).c_str());
  }
  // A list a sort by date has put in its order.
  (void)measure(entries, 'N', "sort N of the list sorted by D,", 'D');
  {
    // A directory written in one minute: every date key equal, so the order
    // is the list's own.
    std::vector<PackedEntry> tied;
    for (const PackedEntry& p : entries) {
      DirEntry e = p.Entry();
      e.DateText.Set("05-06-24");
      e.TimeText.Set(" 10:00a");
      e.Year = 2024;
      tied.push_back(PackedEntry::FromTexts(e));
    }
    list.Reload(tied);
    (void)SortList(head, 'D', 1);
    const bool own = SameOrder(Payloads(head), tied);
    differing += own ? 0 : 1;
    (void)measure(tied, 'D', "sort D, all keys equal,");
    std::printf("  all keys equal: %s\n", own ? "the list's own order" : "ORDER CHANGED");
  }
  goals.AtMost("sorts that failed", ok ? 0 : 1, 0);
  goals.AtMost("sorts whose orders differ", differing, 0);
  FreeForward(head, kEntrySize);
  return goals.ExitCode();
}
