// Sorting a list of 1,000,000 entries: SortList in memory against std::sort
// of the same records with the same comparison (goal: at most 1.0x for
// every key), and SortList with a small free block, going through the work
// file in sorted runs, against the in-memory run (goal: at most 1.5x; the
// two must give the same order, ties included); then the date sort of a
// list whose keys are all equal. Medians of five runs with their spread;
// CPU time beside wall time; exit code 1 when a goal is missed.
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

std::vector<DirEntry> MakeEntries(int n) {
  std::vector<DirEntry> out(static_cast<std::size_t>(n));
  uint64_t x = 88172645463325252u;
  char buf[32];
  for (DirEntry& e : out) {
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
  }
  return out;
}

bench::Runs TimeStdSort(const std::vector<DirEntry>& entries, char key) {
  const SortLessFunc less = EntryLessFor(key, 1);
  bench::Runs runs;
  for (int round = 0; round < bench::kRepeats; ++round) {
    std::vector<DirEntry> v = entries;
    runs.Add(bench::Measure([&] {
      std::sort(v.begin(), v.end(),
                [less](const DirEntry& a, const DirEntry& b) { return less(&a, &b); });
    }));
  }
  return runs;
}

// SortList runs, the list reloaded with the unsorted payloads before each;
// leave > 0 keeps only that many bytes free for the sort.
bench::Runs TimeSortList(ListNode* head, const std::vector<DirEntry>& entries, char key,
                         std::size_t leave, int& code) {
  bench::Runs runs;
  for (int round = 0; round < bench::kRepeats; ++round) {
    std::size_t i = 0;
    for (ListNode* n = head; n != nullptr; n = n->Next) {
      n->As<DirEntry>() = entries[i++];
    }
    const std::size_t avail = dos::MaxAvail();
    const std::size_t hogBytes = leave != 0 && avail > leave ? avail - leave : 0;
    void* hog = hogBytes != 0 ? dos::GetMem(hogBytes) : nullptr;
    runs.Add(bench::Measure([&] { code = SortList(head, key, 1); }));
    if (hog != nullptr) {
      dos::FreeMem(hog, hogBytes);
    }
  }
  return runs;
}

std::vector<DirEntry> Payloads(ListNode* head) {
  std::vector<DirEntry> out;
  for (ListNode* n = head; n != nullptr; n = n->Next) {
    out.push_back(n->As<DirEntry>());
  }
  return out;
}

bool SameOrder(const std::vector<DirEntry>& a, const std::vector<DirEntry>& b) {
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

  const std::vector<DirEntry> entries = MakeEntries(count);
  ListNode* head = nullptr;
  ListNode* tail = nullptr;
  for (const DirEntry& e : entries) {
    AppendNode(head, tail, &e, kEntrySize);
    if (!ListOk) {
      std::fprintf(stderr, "arena too small for %d entries\n", count);
      return 1;
    }
  }
  std::printf("%d entries of %zu bytes; small free block %zu bytes (%.1f%% of the records)\n",
              count, kEntrySize, small, 100.0 * double(small) / (double(count) * kEntrySize));
  std::printf("medians of %d runs [min-max], CPU beside\n", bench::kRepeats);
  bench::Goals goals;
  bool ok = true;
  int differing = 0;  // keys whose paged order is not the in-memory one
  for (char key : {'N', 'E', 'S', 'D', 'T'}) {
    int memCode = 0;
    int pagedCode = 0;
    const bench::Runs base = TimeStdSort(entries, key);
    const bench::Runs mem = TimeSortList(head, entries, key, 0, memCode);
    const std::vector<DirEntry> memOrder = Payloads(head);
    const bench::Runs paged = TimeSortList(head, entries, key, small, pagedCode);
    const bool same = SameOrder(memOrder, Payloads(head));
    differing += same ? 0 : 1;
    std::printf("%c std::sort %s\n  SortList  %s\n  paged     %s  codes %d %d, %s order\n", key,
                base.Text().c_str(), mem.Text().c_str(), paged.Text().c_str(), memCode, pagedCode,
                same ? "same" : "DIFFERENT");
    goals.Ratio(std::string("sort ") + key + " in memory / std::sort", mem, base, 1.0);
    goals.Ratio(std::string("sort ") + key + " paged / in memory", paged, mem, 1.5);
    ok = ok && memCode == kSortDone && pagedCode == kSortDone;
  }
  {
    // A directory written in one minute: every date key equal, so the order
    // is the list's own. Shown for the in-memory goal; the paged run is
    // mostly the work file's reading and writing here.
    std::vector<DirEntry> tied = entries;
    for (DirEntry& e : tied) {
      e.DateText.Set("05-06-24");
      e.TimeText.Set(" 10:00a");
    }
    int memCode = 0;
    int pagedCode = 0;
    const bench::Runs base = TimeStdSort(tied, 'D');
    const bench::Runs mem = TimeSortList(head, tied, 'D', 0, memCode);
    const std::vector<DirEntry> memOrder = Payloads(head);
    const bench::Runs paged = TimeSortList(head, tied, 'D', small, pagedCode);
    const bool same = SameOrder(memOrder, Payloads(head)) && SameOrder(memOrder, tied);
    differing += same ? 0 : 1;
    std::printf(
        "D, all keys equal\n  std::sort %s\n  SortList  %s\n  paged     %s  codes %d %d, %s "
        "order; paged / in memory %.2f\n",
        base.Text().c_str(), mem.Text().c_str(), paged.Text().c_str(), memCode, pagedCode,
        same ? "list's own" : "DIFFERENT", paged.W().Median / mem.W().Median);
    goals.Ratio("sort D, all keys equal, in memory / std::sort", mem, base, 1.0);
    ok = ok && memCode == kSortDone && pagedCode == kSortDone;
  }
  goals.AtMost("sorts that failed", ok ? 0 : 1, 0);
  goals.AtMost("keys whose paged order differs from memory's", differing, 0);
  FreeForward(head, kEntrySize);
  return goals.ExitCode();
}
