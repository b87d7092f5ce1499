// The entry sort: every key both ways on one small table of entries, whole
// records travelling with their keys into the list's own nodes, the keys'
// short codes against the texts they stand for, the buffer plan, the work
// file (a list larger than the buffers, failures that must leave the list
// as it was, and the file gone afterwards on every path), and the record
// engine on its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/List.hpp"
#include "core/Records.hpp"
#include "platform/Dos.hpp"
#include "scan/DateFilter.hpp"
#include "scan/Sort.hpp"
#include "scan/SortEngine.hpp"
#include "support/ArenaHog.hpp"
#include "support/TempDrive.hpp"

namespace fs = std::filesystem;

namespace {

// True while the process holds a work file in the current directory: the
// named one, or an unnamed one (its descriptor reads "DIR/#INODE (deleted)").
bool WorkFileOpen() {
  if (fs::exists("sowrk.$$$")) {
    return true;
  }
  const std::string prefix = fs::current_path().string() + "/#";
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

// Leaves the process no descriptor to spare while it lives.
struct NoSpareDescriptor {
  rlimit Saved{};
  std::vector<int> Taken;
  NoSpareDescriptor() {
    getrlimit(RLIMIT_NOFILE, &Saved);
    rlimit low = Saved;
    low.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = dup(0)) >= 0;) {
      Taken.push_back(fd);
    }
  }
  ~NoSpareDescriptor() {
    for (int fd : Taken) {
      close(fd);
    }
    setrlimit(RLIMIT_NOFILE, &Saved);
  }
};

// name is "BASE.EXT" or "BASE"; the entry holds it as its 12-character field.
DirEntry Entry(std::string name, const char* size, const char* date, const char* time,
               uint8_t attr = 0x20, bool marked = false) {
  const std::size_t dot =
      name.find('.', 1) == std::string::npos || name == ".." ? name.size() : name.find('.', 1);
  std::string base = name.substr(0, dot);
  std::string ext = dot < name.size() ? name.substr(dot + 1) : "";
  base.resize(8, ' ');
  ext.resize(3, ' ');
  DirEntry e{};
  e.Name.Set(base + " " + ext);
  e.SizeText.Set(size);
  e.DateText.Set(date);
  e.TimeText.Set(time);
  e.Attr = attr;
  e.Marked = marked;
  return PackedEntry::FromTexts(e).Entry();  // as a list node gives it back
}

// The comparison and the prefix function of the sort on two entries' records.
bool Less(SortLessFunc less, const DirEntry& a, const DirEntry& b) {
  const PackedEntry pa = PackedEntry::FromTexts(a);
  const PackedEntry pb = PackedEntry::FromTexts(b);
  return less(&pa, &pb);
}
// The key text of an entry's record for a sort key (ascending).
std::string KeyText(const DirEntry& e, char key) {
  char out[kSortKeyMax];
  const std::size_t len = EntryKeyText(PackedEntry::FromTexts(e), key, out);
  return std::string(out, len < kSortKeyMax ? len : kSortKeyMax);
}

bool SameRecord(const DirEntry& a, const DirEntry& b) {
  return a.Name == b.Name && a.SizeText == b.SizeText && a.DateText == b.DateText &&
         a.TimeText == b.TimeText && a.Attr == b.Attr && a.Marked == b.Marked;
}

// A list in the arena, freed with the fixture.
struct TestList {
  ListNode* Head = nullptr;
  ListNode* Tail = nullptr;
  explicit TestList(const std::vector<DirEntry>& entries) {
    for (const DirEntry& e : entries) {
      AppendEntry(Head, Tail, e);
      EXPECT_TRUE(ListOk);
    }
  }
  ~TestList() { FreeForward(Head, kEntrySize); }
  std::vector<DirEntry> Records() const {
    std::vector<DirEntry> out;
    for (ListNode* n = Head; n != nullptr; n = n->Next) {
      out.push_back(EntryOf(n));
    }
    return out;
  }
  std::string Names() const {
    std::string out;
    for (ListNode* n = Head; n != nullptr; n = n->Next) {
      out += (out.empty() ? "" : ",") + EntryOf(n).Name.Str().substr(0, 8);
      while (out.back() == ' ') {
        out.pop_back();
      }
    }
    return out;
  }
};

// Takes all but `leave` bytes of the largest free block until destroyed.
struct MemoryHog {
  void* Block = nullptr;
  std::size_t Bytes = 0;
  explicit MemoryHog(std::size_t leave) {
    const std::size_t avail = dos::MaxAvail();
    Bytes = avail > leave ? avail - leave : 0;
    Block = Bytes != 0 ? dos::GetMem(Bytes) : nullptr;
  }
  ~MemoryHog() {
    if (Block != nullptr) {
      dos::FreeMem(Block, Bytes);
    }
  }
};

// Each test runs in a fresh directory, where the work file is made.
class SortTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dos::InitMemory(); }
  void SetUp() override {
    dir_ = drive_.Root;
    SortFaultAfter = -1;
    SortRunLimit = 0;
  }
  void TearDown() override {
    SortFaultAfter = -1;
    SortRunLimit = 0;
  }
  bool DirectoryEmpty() const { return fs::is_empty(dir_); }
  support::TempDrive drive_{support::Enter::kYes};
  fs::path dir_;
};

// Names chosen so that every key orders the table strictly.
const std::vector<DirEntry> kTable = {
    Entry("ALPHA.TXT", "     120", "05-17-91", " 11:59a", 0x21, true),
    Entry(".", "   <DIR>", "        ", "        ", 0x10),
    Entry("BETA.DOC", "  123456", "01-02-26", " 12:15p"),
    Entry("GAMMA.C", "********", "06-30-95", " 01:00p", 0x20, true),
    Entry("SUB", "   <DIR>", "03-04-95", " 10:00a", 0x10, true),
    Entry("DELTA.H", "   99999", "07-04-05", " 11:30p"),
    Entry("..", "   <DIR>", "        ", "        ", 0x10),
    Entry("EPS.TXT", "      12", "05-17-91", " 12:30a", 0x23),
    Entry("NODATE", "       0", "        ", "        "),
    Entry("ZETA.BIN", "99999999", "02-03-24", " 09:00a"),
};

struct KeyCase {
  char Key;
  const char* Ascending;  // names in ascending order
};

const KeyCase kKeyCases[] = {
    {'N', ".,..,ALPHA,BETA,DELTA,EPS,GAMMA,NODATE,SUB,ZETA"},
    // extension first: blank extensions, then BIN, C, DOC, H, TXT
    {'E', ".,..,NODATE,SUB,ZETA,GAMMA,BETA,DELTA,ALPHA,EPS"},
    // sizes by value; "   <DIR>" between five and six digits; "********" last,
    // after eight digits
    {'S', "NODATE,EPS,ALPHA,DELTA,.,..,SUB,BETA,ZETA,GAMMA"},
    // directories by name, then the blank date, then 1991 < 1995 < 2005 < 2024 < 2026
    {'D', ".,..,SUB,NODATE,ALPHA,EPS,GAMMA,DELTA,ZETA,BETA"},
    // blank times, then 09:00a < 10:00a < 11:59a < 12:15p < 01:00p < 11:30p < 12:30a
    {'T', ".,..,NODATE,ZETA,SUB,ALPHA,BETA,GAMMA,DELTA,EPS"},
    {'t', ".,..,NODATE,ZETA,SUB,ALPHA,BETA,GAMMA,DELTA,EPS"},
};

std::string Reversed(const std::string& csv) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma; (comma = csv.find(',', start)) != std::string::npos; start = comma + 1) {
    parts.push_back(csv.substr(start, comma - start));
  }
  parts.push_back(csv.substr(start));
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    out += (out.empty() ? "" : ",") + *it;
  }
  return out;
}

TEST_F(SortTest, EachKeyOrdersBothWaysAndRecordsTravelWhole) {
  for (const KeyCase& c : kKeyCases) {
    for (uint8_t ascending : {1, 0}) {
      TestList list(kTable);
      EXPECT_EQ(SortList(list.Head, c.Key, ascending), kSortDone);
      const std::string want = ascending ? c.Ascending : Reversed(c.Ascending);
      EXPECT_EQ(list.Names(), want) << c.Key << " ascending=" << int(ascending);
      for (const DirEntry& got : list.Records()) {
        const auto orig = std::find_if(kTable.begin(), kTable.end(),
                                       [&](const DirEntry& e) { return e.Name == got.Name; });
        ASSERT_NE(orig, kTable.end());
        EXPECT_TRUE(SameRecord(got, *orig)) << got.Name.Str();
      }
    }
  }
  EXPECT_TRUE(DirectoryEmpty());
}

// The sort rewrites the records in the list's own nodes: the nodes stay
// where they are, in their order, linked both ways, and each holds the
// record that belongs at its place (a node held across the sort, such as
// the bar's, names the entry now at its place).
TEST_F(SortTest, NodesStayInPlaceAndReceiveTheSortedRecords) {
  for (const uint8_t ascending : {1, 0}) {
    TestList list(kTable);
    std::vector<ListNode*> before;
    for (ListNode* n = list.Head; n != nullptr; n = n->Next) {
      before.push_back(n);
    }
    ListNode* const head = list.Head;
    ListNode* const tail = list.Tail;
    ASSERT_EQ(SortList(list.Head, 'D', ascending), kSortDone);
    EXPECT_EQ(list.Head, head);
    EXPECT_EQ(list.Tail, tail);
    const std::string want = ascending ? kKeyCases[3].Ascending : Reversed(kKeyCases[3].Ascending);
    EXPECT_EQ(list.Names(), want);
    std::vector<ListNode*> after;
    ListNode* prev = nullptr;
    for (ListNode* n = list.Head; n != nullptr && after.size() <= before.size(); n = n->Next) {
      EXPECT_EQ(n->Prev.Get(), prev);
      after.push_back(n);
      prev = n;
    }
    EXPECT_EQ(after, before);
  }
}

TEST_F(SortTest, NothingToSortLeavesTheListAlone) {
  ListNode* none = nullptr;
  EXPECT_EQ(SortList(none, 'N', 1), kSortDone);
  TestList one({kTable[0]});
  EXPECT_EQ(SortList(one.Head, 'D', 0), kSortDone);
  EXPECT_TRUE(SameRecord(one.Records()[0], kTable[0]));
  TestList all(kTable);
  const std::string before = all.Names();
  EXPECT_EQ(SortList(all.Head, 'X', 1), kSortDone);  // no such key: left unsorted
  EXPECT_EQ(all.Names(), before);
}

TEST_F(SortTest, PlanUsesWholeRecordPagesWithinTheFreeBlock) {
  constexpr uint32_t kRecord = 44;  // a size that does not divide the 128-byte blocks
  struct Case {
    std::size_t Free;
    bool WholeRecords;  // pages of at least 5,632 bytes hold whole records only
  };
  const Case kCases[] = {
      {9000, false}, {30000, true}, {200000, true}, {1u << 20, true}, {256u << 20, true}};
  for (const Case& c : kCases) {
    SortPlan p;
    ASSERT_TRUE(PlanSortBuffers(c.Free, kRecord, p)) << c.Free;
    const std::size_t page = std::size_t(p.BlocksPerPage) * 128;
    EXPECT_GE(p.SlotCount, 3);
    EXPECT_LE(page, 65534u);
    EXPECT_EQ(page == std::size_t(p.RecordsPerPage) * kRecord, c.WholeRecords) << c.Free;
    EXPECT_LE(page * p.SlotCount + 2 * kRecord + 2000, c.Free);
    EXPECT_GT(page * p.SlotCount, c.Free * 3 / 4) << "buffers use the free block";
  }
  SortPlan p;
  EXPECT_FALSE(PlanSortBuffers(2000 + 2 * kRecord + 3 * 41, kRecord, p));
}

// A list of n entries with scrambled names, sizes and dates.
std::vector<DirEntry> ManyEntries(int n) {
  std::vector<DirEntry> out;
  out.reserve(n);
  uint32_t x = 12345;
  char name[16], size[16], date[16];
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    std::snprintf(name, sizeof name, "F%07u.TXT", (x >> 8) % 10000000u);
    std::snprintf(size, sizeof size, "%8u", x % 100000u);
    std::snprintf(date, sizeof date, "%02u-%02u-%02u", 1 + x % 12, 1 + (x >> 4) % 28,
                  (x >> 9) % 100);
    out.push_back(Entry(name, size, date, " 10:00a", 0x20, (x & 1) != 0));
  }
  return out;
}

// Every record once, whatever the order: the records as one sorted list of texts.
std::vector<std::string> Contents(const std::vector<DirEntry>& v) {
  std::vector<std::string> out;
  for (const DirEntry& e : v) {
    out.push_back(e.Name.Str() + e.SizeText.Str() + e.DateText.Str() + e.TimeText.Str() +
                  char(e.Attr) + char(e.Marked));
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool InOrder(const std::vector<DirEntry>& v, char key) {
  const SortLessFunc less = EntryLessFor(key, 1);
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (Less(less, v[i], v[i - 1])) {
      return false;
    }
  }
  return true;
}

TEST_F(SortTest, LargeListsSortInMemoryAndThroughTheWorkFile) {
  struct Case {
    int Count;
    std::size_t Leave;  // free block left for the sort; 0 for all of memory
    char Key;
  };
  const Case kCases[] = {{70000, 0, 'N'}, {50000, 300000, 'D'}, {45000, 9000, 'S'}};
  for (const Case& c : kCases) {
    const std::vector<DirEntry> entries = ManyEntries(c.Count);
    TestList list(entries);
    {
      MemoryHog hog(c.Leave != 0 ? c.Leave : dos::MaxAvail());
      EXPECT_EQ(SortList(list.Head, c.Key, 1), kSortDone);
    }
    const std::vector<DirEntry> got = list.Records();
    EXPECT_TRUE(InOrder(got, c.Key)) << c.Count;
    EXPECT_EQ(Contents(got), Contents(entries)) << c.Count;
    EXPECT_TRUE(DirectoryEmpty()) << "work file left behind";
  }
}

// The key of a date or time sort as its texts spell it: a directory's zero
// byte and name, else the date text's two year digits with their century
// and the whole date text; the time text behind its a/p letter (exchanged
// when the hour is 12).
std::string SpelledDatePart(const DirEntry& e) {
  return IsDir(e) ? std::string(1, '\0') + e.Name.Str() : DateKey(e.DateText.View(), e.Year / 100);
}
std::string SpelledSizePart(const DirEntry& e) {
  return e.SizeText.View() == "********" ? "::::::::" : e.SizeText.Str();
}
std::string SpelledTimePart(const DirEntry& e) {
  const std::string t = e.TimeText.Str();
  char letter = t.back();
  if (t.substr(1, 2) == "12") {
    letter = letter == 'a' ? 'p' : letter == 'p' ? 'a' : letter;
  }
  return letter + t;
}

// The size, date and time keys are short codes of the entry's fields: over
// entries of every kind (directories, sizes around the widths and too
// large to show, blank dates and times, the hours 12 and 0, the first and
// last years) they order exactly as the spelled-out texts do (the size
// text, "********" after any digits; the date and time parts above), pair
// by pair.
TEST_F(SortTest, SizeDateAndTimeKeysOrderAsTheirTexts) {
  std::vector<DirEntry> entries;
  uint32_t x = 4242;
  char date[16], time[16];
  for (int i = 0; i < 400; ++i) {
    x = x * 1103515245u + 12345u;
    const unsigned year =
        (x >> 3) % 8 == 0 ? ((x >> 6) % 2 == 0 ? 1980 : 2107) : 1980 + (x >> 6) % 128;
    std::snprintf(date, sizeof date, "%02u-%02u-%02u", 1 + (x >> 13) % 12, 1 + (x >> 17) % 28,
                  year % 100);
    const unsigned hour = (x >> 22) % 4 == 0 ? 12 : 1 + (x >> 22) % 12;
    std::snprintf(time, sizeof time, " %02u:%02u%c", hour, (x >> 26) % 3 * 29, (x & 1) ? 'p' : 'a');
    const char* const kSizes[] = {"       0", "       7", "   99999", "  100000",
                                  "  123456", "99999999", "********", "   65535"};
    DirEntry e = Entry("F" + std::to_string(x % 97), kSizes[(x >> 27) % 8],
                       (x >> 9) % 9 == 0 ? "        " : date,
                       (x >> 11) % 11 == 0 ? "        " : time, (x >> 12) % 7 == 0 ? 0x10 : 0x20);
    if (e.DateText.View() != "        ") {
      DirEntry withYear = e;
      withYear.Year = static_cast<uint16_t>(year);
      e = PackedEntry::FromTexts(withYear).Entry();
    }
    entries.push_back(e);
  }
  const auto spelled = [](const DirEntry& e, char key) {
    return key == 'S'   ? SpelledSizePart(e) + e.Name.Str()
           : key == 'D' ? SpelledDatePart(e) + SpelledTimePart(e)
                        : SpelledTimePart(e) + SpelledDatePart(e);
  };
  for (const char key : {'S', 'D', 'T'}) {
    const SortLessFunc less = EntryLessFor(key, 1);
    for (const DirEntry& a : entries) {
      for (const DirEntry& b : entries) {
        const std::string sa = spelled(a, key);
        const std::string sb = spelled(b, key);
        ASSERT_EQ(Less(less, a, b), sa < sb)
            << key << " " << a.Name.Str() << a.SizeText.Str() << a.DateText.Str()
            << a.TimeText.Str() << " / " << b.Name.Str() << b.SizeText.Str() << b.DateText.Str()
            << b.TimeText.Str();
      }
    }
  }
}

// The engine orders nodes by their key texts, the comparison settling only
// what the texts it reads leave open: for every key both ways, over the
// awkward records of the table (dots, directories, blank dates, "********")
// and names that share long prefixes, the texts must order every two
// entries as the comparison does. Then lists full of equal keys and keys
// alike up to their last letter come out as std::stable_sort puts them, in
// memory and through the work file.
TEST_F(SortTest, KeyTextsAgreeWithTheComparison) {
  std::vector<DirEntry> awkward = kTable;
  awkward.push_back(Entry("SAMEPREF.AAA", "       1", "05-17-91", " 11:59a"));
  awkward.push_back(Entry("SAMEPREF.AAB", "       1", "05-17-91", " 11:58a"));
  awkward.push_back(Entry("SAMEPREF.AAB", "       1", "05-17-91", " 11:58a", 0x21));
  awkward.push_back(Entry("SUB", "   <DIR>", "05-17-91", " 11:59a", 0x10));
  awkward.push_back(Entry("SUB", "   <DIR>", "05-17-91", " 11:59p", 0x10));
  for (const std::string_view name : {std::string_view("SHORT"), std::string_view("SHORT\0", 6)}) {
    awkward.push_back(Entry("X", "       1", "05-17-91", " 11:59a"));
    awkward.back().Name.Set(name);  // a name that ends in a zero byte, and one without it
  }
  for (const char key : {'N', 'E', 'S', 'D', 'T'}) {
    for (const uint8_t up : {1, 0}) {
      const SortLessFunc less = EntryLessFor(key, up);
      for (const DirEntry& a : awkward) {
        for (const DirEntry& b : awkward) {
          const std::string ta = KeyText(a, key);
          const std::string tb = KeyText(b, key);
          EXPECT_EQ(Less(less, a, b), up != 0 ? ta < tb : tb < ta)
              << key << int(up) << " " << a.Name.Str() << " / " << b.Name.Str();
        }
      }
    }
  }
  std::vector<DirEntry> ties;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = std::string("SAMEBASE.TA") + char('A' + (i * 7) % 26);
    const char* time = i % 2 == 0 ? " 10:00a" : " 10:01a";
    ties.push_back(i % 3 == 0 ? Entry(name, "   <DIR>", "03-04-21", time, 0x10)
                              : Entry(name, "       5", "03-04-21", time, 0x20, i % 5 == 0));
  }
  const std::size_t records = ties.size() * kEntrySize;
  for (const std::size_t keep : {std::size_t{0}, records / 2}) {
    for (const char key : {'S', 'T'}) {
      for (const uint8_t up : {1, 0}) {
        std::vector<DirEntry> want = ties;
        const SortLessFunc less = EntryLessFor(key, up);
        std::stable_sort(want.begin(), want.end(),
                         [less](const DirEntry& a, const DirEntry& b) { return Less(less, a, b); });
        TestList list(ties);
        {
          support::ArenaHog hog;
          ASSERT_TRUE(keep == 0 || hog.TakeAllBut(keep));
          EXPECT_EQ(SortList(list.Head, key, up), kSortDone);
        }
        const std::vector<DirEntry> got = list.Records();
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end(), SameRecord))
            << key << int(up) << " " << keep;
      }
    }
  }
}

TEST_F(SortTest, FailuresLeaveTheListAsItWas) {
  struct Case {
    const char* What;
    std::size_t Leave;
    int FaultAfter;      // records handed back before a page transfer fails; -1 none
    bool BlockWorkFile;  // no descriptor is left for the work file
    int Code;
  };
  const Case kCases[] = {
      {"no memory for the buffers", 2100, -1, false, kSortNoMemory},
      {"work file cannot be made", 300000, -1, true, kSortCreateFailed},
      {"first output transfer fails", 300000, 0, false, 0},
      {"transfer fails mid-output", 300000, 21000, false, 0},
      {"transfer fails late in the output", 300000, 30000, false, 0},
  };
  const std::vector<DirEntry> entries = ManyEntries(45000);
  for (const Case& c : kCases) {
    TestList list(entries);
    int code = 0;
    {
      MemoryHog hog(c.Leave);
      SortFaultAfter = c.FaultAfter;
      if (c.BlockWorkFile) {
        NoSpareDescriptor limit;
        code = SortList(list.Head, 'N', 1);
      } else {
        code = SortList(list.Head, 'N', 1);
      }
    }
    if (c.Code != 0) {
      EXPECT_EQ(code, c.Code) << c.What;
    } else {
      EXPECT_TRUE(code == kSortWriteFailed || code == kSortReadFailed) << c.What << ": " << code;
    }
    EXPECT_EQ(SortFaultAfter, -1) << c.What << ": the fault was never met";
    const std::vector<DirEntry> got = list.Records();
    ASSERT_EQ(got.size(), entries.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), entries.begin(), SameRecord)) << c.What;
    EXPECT_TRUE(DirectoryEmpty()) << c.What;
  }
}

// Entries with few different sizes, dates and times, so that every key has
// long stretches of equal keys; with sameName they all have one name (and
// differ in the other fields, so that their order shows).
std::vector<DirEntry> TiedEntries(int n, bool sameName) {
  const char* const kSizes[] = {"      10", "     200", "    3000"};
  const char* const kDates[] = {"01-02-91", "05-06-24", "01-02-24"};
  const char* const kTimes[] = {" 10:00a", " 12:30p", " 01:15p", " 12:05a"};
  const char* const kExts[] = {"TXT", "C", ""};
  std::vector<DirEntry> out;
  uint32_t x = 777;
  char name[16];
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    std::snprintf(name, sizeof name, "N%04u.%s", (x >> 8) % 3000u, kExts[(x >> 20) % 3]);
    out.push_back(Entry(sameName ? "SAME.TXT" : name, kSizes[(x >> 12) % 3], kDates[i % 3],
                        kTimes[(x >> 16) % 4], uint8_t(0x20 + i % 2), (x >> 24) % 2 != 0));
    if (sameName) {
      out.back().SizeText.Set(std::to_string(i));
      out.back() = PackedEntry::FromTexts(out.back()).Entry();
    }
  }
  return out;
}

// A list comes out in the same order whether it sorts in memory or spills
// into runs of the work file (the runs set by a record limit or by the free
// memory; merged in groups first when they outnumber the read buffers), and
// equal keys keep their list order on every path: each case against the
// in-memory sort and std::stable_sort with the same comparison.
TEST_F(SortTest, RunsThroughTheWorkFileGiveTheInMemoryOrder) {
  struct Case {
    const char* What;
    int Count;
    int32_t RunLimit;  // records per run; 0 for what the memory holds
    std::size_t Keep;  // free memory for the sort; 0 for all of it
    char Key;
    uint8_t Ascending;
    bool SameName;
    bool NoWorkFile;  // no descriptor is left for the work file
  };
  const Case kCases[] = {
      {"one run, in memory", 400, 400, 0, 'D', 1, false, false},
      {"two runs", 800, 400, 0, 'T', 1, false, false},
      {"a second run of one record", 401, 400, 0, 'S', 1, false, false},
      {"many runs", 3000, 97, 0, 'E', 1, false, false},
      {"runs of one record, merged in groups first", 300, 1, 8000, 'D', 1, false, false},
      {"runs the size of the free memory", 6000, 0, 60000, 'N', 1, false, false},
      {"all keys equal", 2000, 150, 0, 'N', 1, true, false},
      {"all keys equal, descending", 2000, 150, 0, 'N', 0, true, false},
      {"descending", 3000, 64, 0, 'T', 0, false, false},
      {"descending, merged in groups first", 1500, 3, 8000, 'E', 0, false, false},
      // room for the records, their 16-byte pairs and a write buffer
      {"no work file: sorted in memory", 3000, 0, 3000 * 40 + 6000, 'D', 1, false, true},
      {"a few hundred bytes: runs of a few records", 60, 0, 2900, 'T', 1, false, false},
  };
  for (const Case& c : kCases) {
    const std::vector<DirEntry> entries = TiedEntries(c.Count, c.SameName);
    std::vector<DirEntry> want = entries;
    const SortLessFunc less = EntryLessFor(c.Key, c.Ascending);
    std::stable_sort(want.begin(), want.end(),
                     [less](const DirEntry& a, const DirEntry& b) { return Less(less, a, b); });
    TestList inMemory(entries);
    ASSERT_EQ(SortList(inMemory.Head, c.Key, c.Ascending), kSortDone) << c.What;
    TestList paged(entries);
    int code = 0;
    {
      support::ArenaHog hog;
      ASSERT_TRUE(c.Keep == 0 || hog.TakeAllBut(c.Keep)) << c.What;
      SortRunLimit = c.RunLimit;
      if (c.NoWorkFile) {
        NoSpareDescriptor limit;
        code = SortList(paged.Head, c.Key, c.Ascending);
      } else {
        code = SortList(paged.Head, c.Key, c.Ascending);
      }
      SortRunLimit = 0;
    }
    EXPECT_EQ(code, kSortDone) << c.What;
    const std::vector<DirEntry> mem = inMemory.Records();
    const std::vector<DirEntry> got = paged.Records();
    ASSERT_EQ(got.size(), want.size()) << c.What;
    EXPECT_TRUE(std::equal(mem.begin(), mem.end(), want.begin(), SameRecord)) << c.What;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), SameRecord)) << c.What;
    EXPECT_TRUE(DirectoryEmpty()) << c.What;
  }
}

// The engine on its own, over records of its own: a number whose key text
// is 60 bytes alike and then the number's digits, so that the pieces of the
// key in memory and in the work file run out and the whole comparison
// decides; many numbers are equal, so their input order shows.
struct LongKeys {
  static inline std::vector<uint32_t> In, Out;
  static inline uint32_t Calls = 0;
  static inline bool WorkFileSeen = false;
  static uint32_t Of(const void* r) {
    uint32_t v;
    std::memcpy(&v, r, sizeof v);
    return v >> 12;
  }
  static std::string Text(const void* r) {
    return std::string(60, 'k') + std::to_string(1000000 + Of(r));
  }
  static std::size_t Key(const void* r, char* out) {
    const std::string t = Text(r);
    std::memcpy(out, t.data(), std::min(t.size(), kSortKeyMax));
    return t.size();
  }
  static bool Less(const void* a, const void* b) {
    if (++Calls % 1024 == 0 && !WorkFileSeen) {
      WorkFileSeen = WorkFileOpen();
    }
    return Text(a) < Text(b);
  }
  static bool More(const void* a, const void* b) { return Less(b, a); }
  static void Input() {
    for (const uint32_t v : In) {
      PutRecord(&v);
    }
  }
  static void Output() {
    while (!NoMoreRecords()) {
      uint32_t v = 0;
      GetRecord(&v);
      Out.push_back(v);
    }
  }
};

TEST_F(SortTest, EngineOrdersByKeysLongerThanItsPiecesAndSpills) {
  struct Case {
    int Count;
    std::size_t Leave;  // free block left for the sort; 0 for all of memory
    bool Ascending;
    bool Spills;
  };
  const Case kCases[] = {
      {20000, 0, true, false},
      {20000, 100000, true, true},
      {20000, 100000, false, true},
      {3000, 9000, true, true},  // more runs than read buffers: merged in groups first
  };
  for (const Case& c : kCases) {
    LongKeys::In.clear();
    LongKeys::Out.clear();
    uint64_t x = 99;
    for (int i = 0; i < c.Count; ++i) {
      x = x * 6364136223846793005u + 1442695040888963407u;
      // the key's number, then the input position
      LongKeys::In.push_back(static_cast<uint32_t>(x >> 54) << 12 | static_cast<uint32_t>(i));
    }
    std::vector<uint32_t> want = LongKeys::In;
    std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
      return c.Ascending ? (a >> 12) < (b >> 12) : (b >> 12) < (a >> 12);
    });
    LongKeys::WorkFileSeen = false;
    int code = 0;
    {
      MemoryHog hog(c.Leave != 0 ? c.Leave : dos::MaxAvail());
      code = SortEngine(sizeof(uint32_t), LongKeys::Input,
                        c.Ascending ? LongKeys::Less : LongKeys::More, LongKeys::Output,
                        SortKeys{LongKeys::Key, c.Ascending});
    }
    EXPECT_EQ(code, kSortDone);
    EXPECT_EQ(LongKeys::Out, want) << c.Count << "/" << c.Leave;
    EXPECT_EQ(LongKeys::WorkFileSeen, c.Spills) << c.Count << "/" << c.Leave;
    EXPECT_TRUE(DirectoryEmpty());
  }
}

// The engine with the comparison alone (no key texts), over plain numbered
// records of other sizes: an 8-byte key, then (from 12 bytes on) the
// record's input position, then filler made from the key. Work records of
// a record size that is no power of two, and of more than a block.
struct NumberedRecords {
  static inline uint32_t Size = 0;
  static inline std::vector<uint64_t> In, Out;
  static inline std::vector<uint32_t> OutPos;
  static inline bool WorkFileSeen = false;
  static std::size_t FillFrom() { return Size >= 12 ? 12 : 8; }
  static void Fill(char* rec, uint64_t key, uint32_t pos) {
    std::memcpy(rec, &key, 8);
    if (Size >= 12) {
      std::memcpy(rec + 8, &pos, 4);
    }
    std::memset(rec + FillFrom(), static_cast<int>(key % 251), Size - FillFrom());
  }
  static void Input() {
    std::vector<char> rec(Size);
    uint32_t pos = 0;
    for (uint64_t k : In) {
      Fill(rec.data(), k, pos++);
      PutRecord(rec.data());
    }
  }
  static inline uint32_t Calls = 0;
  static bool Less(const void* a, const void* b) {
    if (++Calls % 4096 == 0 && !WorkFileSeen) {
      WorkFileSeen = WorkFileOpen();
    }
    uint64_t ka, kb;
    std::memcpy(&ka, a, 8);
    std::memcpy(&kb, b, 8);
    return ka < kb;
  }
  static void Output() {
    std::vector<char> rec(Size), want(Size);
    while (!NoMoreRecords()) {
      GetRecord(rec.data());
      uint64_t k;
      uint32_t pos = 0;
      std::memcpy(&k, rec.data(), 8);
      if (Size >= 12) {
        std::memcpy(&pos, rec.data() + 8, 4);
      }
      Fill(want.data(), k, pos);
      Out.push_back(rec == want ? k : ~uint64_t{0});
      OutPos.push_back(pos);
    }
  }
};

TEST_F(SortTest, EngineSortsAnyRecordSizeAndSpillsWhenBuffersAreFull) {
  struct Case {
    uint32_t Size;
    int Count;
    std::size_t Leave;
    bool Spills;
  };
  const Case kCases[] = {
      {8, 50000, 0, false},      {8, 50000, 200000, true},
      {1001, 3000, 0, false},    {1001, 3000, 600000, true},  // work records of eight blocks
      {12, 50000, 150000, true}, {232, 3000, 100000, true},   // work records of two blocks
  };
  for (const Case& c : kCases) {
    NumberedRecords::Size = c.Size;
    NumberedRecords::In.clear();
    NumberedRecords::Out.clear();
    NumberedRecords::OutPos.clear();
    NumberedRecords::WorkFileSeen = false;
    uint64_t x = 99;
    for (int i = 0; i < c.Count; ++i) {
      x = x * 6364136223846793005u + 1442695040888963407u;
      NumberedRecords::In.push_back(x >> 50);  // many equal keys
    }
    int code = 0;
    {
      MemoryHog hog(c.Leave != 0 ? c.Leave : dos::MaxAvail());
      code = SortEngine(c.Size, NumberedRecords::Input, NumberedRecords::Less,
                        NumberedRecords::Output);
    }
    EXPECT_EQ(code, kSortDone);
    std::vector<uint64_t> want = NumberedRecords::In;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(NumberedRecords::Out, want) << c.Size << "/" << c.Leave;
    bool stable = true;  // equal keys in their input order
    for (std::size_t i = 1; c.Size >= 12 && i < NumberedRecords::Out.size(); ++i) {
      stable = stable && (NumberedRecords::Out[i] != NumberedRecords::Out[i - 1] ||
                          NumberedRecords::OutPos[i] > NumberedRecords::OutPos[i - 1]);
    }
    EXPECT_TRUE(stable) << c.Size << "/" << c.Leave;
    EXPECT_EQ(NumberedRecords::WorkFileSeen, c.Spills) << c.Size << "/" << c.Leave;
    EXPECT_TRUE(DirectoryEmpty());
  }
  for (const uint32_t size : {0u, 1u}) {
    EXPECT_EQ(
        SortEngine(size, NumberedRecords::Input, NumberedRecords::Less, NumberedRecords::Output),
        kSortBadRecordSize);
  }
}

}  // namespace
