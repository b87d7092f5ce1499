// Name tables under random change: a directory of hostile host names is
// created, deleted and renamed behind the program's back over several
// rounds, and every listing must keep the naming promises: valid unique 8.3
// names, each resolving to the file it was given to, stable while the file
// exists, retired with it and never handed on, and wildcard searches that
// agree with the full listing. Now and then the program itself erases or
// renames a file, which frees both of its names.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "DosFixture.hpp"

namespace {

// 62 and 79 rename into a host spelling the table still holds under an alias.
constexpr unsigned kSeeds[] = {1, 7, 42, 62, 79, 2026};
constexpr int kRounds = 8;
constexpr int kFirstFiles = 40;
constexpr int kChangesPerRound = 12;
const std::string kDosDir = "D:\\P\\";
constexpr const char* kPatterns[] = {"*",     "*.",   "*.TXT", "LONGPR~?.*", "?.*",
                                     "A*.T?", "_*.*", "CON*",  "??????~1.*", "*.?"};

// Pieces names are built from: shared prefixes in both cases, dots, blanks,
// the bytes DOS forbids, device names, tails that look like aliases and
// bytes that are no UTF-8.
constexpr const char* kPieces[] = {
    "a",    "A",       "b",    "B",        "longprefix", "LongPrefix", "LONGPREFIX", "longpr",
    "x",    ".",       "..",   " ",        "+",          ",",          ";",          "=",
    "[",    "]",       "con",  "CON",      "nul",        "LPT1",       "clock$",     "~1",
    "~2",   "~10",     "\xff", "\xc3\xa9", "\x80",       "txt",        "TXT",        ".txt",
    ".TXT", ".tar.gz", "~",    "\x01",     "\\",         "e",          "Z9",         "'"};
// Names already in 8.3 upper-case form, some of them what an alias looks like.
constexpr const char* kExact[] = {"LONGPR~1", "LONGPR~1.TXT", "A~1",   "_~1", "ABC.TXT",
                                  "A",        "B.TXT",        "CON~1", "X~2", "LONGP~10",
                                  "Z9.T",     "A.TXT"};

bool IsDosChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::string_view("$%'-_@~`!(){}^#&").find(static_cast<char>(c)) !=
                        std::string_view::npos);
}

// A valid upper-case 8.3 name that is no device name.
bool Valid83(std::string_view n) {
  const size_t dot = n.find('.');
  const std::string_view base = n.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : n.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 ||
      (dot != std::string_view::npos && ext.empty())) {
    return false;
  }
  for (std::string_view part : {base, ext}) {
    for (char c : part) {
      if (!IsDosChar(static_cast<unsigned char>(c))) {
        return false;
      }
    }
  }
  for (const char* d : {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2",
                        "LPT3", "CLOCK$"}) {
    if (base == d) {
      return false;
    }
  }
  return true;
}

// The upper-cased 8.3 form a host name asks for ("" when it needs an alias).
std::string OwnForm(std::string host) {
  if (host.size() > 1 && host.back() == '.' && host[host.size() - 2] != '.') {
    host.pop_back();
  }
  for (char& c : host) {
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return Valid83(host) ? host : "";
}

std::string Printable(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

class Property {
 public:
  explicit Property(unsigned seed) : seed_(seed), rng_(seed) { fx_.Dir("p"); }

  void Run() {
    for (int i = 0; i < kFirstFiles; ++i) {
      Create(NewName());
    }
    for (round_ = 0; round_ < kRounds && !::testing::Test::HasFailure(); ++round_) {
      if (round_ > 0) {
        for (int i = 0; i < kChangesPerRound; ++i) {
          Change();
        }
      }
      Check();
    }
  }

 private:
  std::string Where() const {
    return "seed " + std::to_string(seed_) + " round " + std::to_string(round_) + ": ";
  }
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  std::string RandomName() {
    switch (Pick(7)) {
      case 0: {  // one byte
        const char* p = kPieces[Pick(std::size(kPieces))];
        return std::string(1, p[0] == '.' ? 'q' : p[0]);
      }
      case 1: {  // 200 bytes sharing a long prefix
        std::string s = Pick(2) ? "longprefix" : "LongPrefix";
        while (s.size() < 197) {
          s += kPieces[Pick(std::size(kPieces))];
        }
        s.resize(197);
        return s + (Pick(2) ? ".tx" : "\xff\xfe.");
      }
      case 2:
        return kExact[Pick(std::size(kExact))];
      case 3:
        if (!ever_.empty()) {  // a case twin of a name seen before
          auto it = ever_.begin();
          std::advance(it, static_cast<long>(Pick(ever_.size())));
          std::string s = *it;
          for (char& c : s) {
            if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && Pick(2)) {
              c = static_cast<char>(c ^ 0x20);
            }
          }
          return s;
        }
        [[fallthrough]];
      case 4: {  // short names in both cases: many twins wanting the same 8.3 name
        std::string s;
        for (size_t n = 1 + Pick(3); n > 0; --n) {
          s += "aAbB"[Pick(4)];
        }
        return s + (Pick(2) ? "" : Pick(2) ? ".t" : ".T");
      }
      default: {
        std::string s;
        for (size_t n = 1 + Pick(5); n > 0; --n) {
          s += kPieces[Pick(std::size(kPieces))];
        }
        return s;
      }
    }
  }
  // A host name not present now (it may have existed before).
  std::string NewName() {
    for (;;) {
      std::string s = RandomName();
      if (s != "." && s != ".." && !present_.count(s)) {
        return s;
      }
    }
  }
  void Create(const std::string& name) {
    fx_.File("p/" + name, name);
    ASSERT_TRUE(fx_.Exists("p/" + name)) << Where() << Printable(name);
    present_.insert(name);
    ever_.insert(name);
    madeAs_.erase(name);
  }
  std::string AnyOf(const std::set<std::string>& s) {
    auto it = s.begin();
    std::advance(it, static_cast<long>(Pick(s.size())));
    return *it;
  }
  std::set<std::string> Gone() const {
    std::set<std::string> out;
    for (const std::string& n : ever_) {
      if (!present_.count(n)) {
        out.insert(n);
      }
    }
    return out;
  }
  void Change() {
    const size_t what = Pick(13);
    const std::set<std::string> gone = Gone();
    if (present_.empty() || what < 3) {
      Create(NewName());
    } else if (what < 5) {
      const std::string n = AnyOf(present_);
      ASSERT_EQ(unlink(fx_.Host("p/" + n).c_str()), 0) << Where() << Printable(n);
      present_.erase(n);
    } else if (what < 7 || gone.empty()) {
      RenameTo(AnyOf(present_), NewName());
    } else if (what < 9) {
      Create(AnyOf(gone));  // a host name comes back
    } else if (what < 10) {
      RenameTo(AnyOf(present_), AnyOf(gone));
    } else {
      ProgramChange(what == 10);
    }
  }
  // The program itself erases or renames a file it has listed: both of the
  // file's names are free again, and a rename enters the new DOS name at once.
  void ProgramChange(bool erase) {
    // List first: the change meets no host change the model has not named.
    Check();
    std::vector<std::string> named;
    for (const std::string& h : present_) {
      if (dosOf_.count(h)) {
        named.push_back(h);
      }
    }
    if (named.empty()) {
      return;
    }
    const std::string host = named[Pick(named.size())];
    const std::string dos = dosOf_[host];
    dos::File f;
    dos::Assign(f, kDosDir + dos);
    std::string to;
    if (erase) {
      dos::Erase(f);
    } else {
      to = OwnForm(AnyOf(ever_));
      to = to.empty() ? kExact[Pick(std::size(kExact))] : to;
      dos::Rename(f, kDosDir + to);
    }
    const int error = dos::DosError();
    if (error != 0) {
      EXPECT_TRUE(fx_.Exists("p/" + host)) << Where() << "failed change lost " << dos;
      Check();
      return;
    }
    EXPECT_FALSE(fx_.Exists("p/" + host)) << Where() << Printable(host) << " still there";
    present_.erase(host);
    dosOf_.erase(host);
    hostOf_.erase(dos);
    if (!erase) {
      const std::string path = dos::HostPath(kDosDir + to);
      ASSERT_EQ(dos::DosError(), 0) << Where() << dos << " renamed to " << to << ", not found";
      const std::string now = path.substr(fx_.Host("p/").size());
      present_.insert(now);
      ever_.insert(now);
      madeAs_[now] = Content(host);
      CheckHistory(to, now);
    }
    Check();
  }
  void RenameTo(const std::string& from, const std::string& to) {
    ASSERT_EQ(rename(fx_.Host("p/" + from).c_str(), fx_.Host("p/" + to).c_str()), 0)
        << Where() << Printable(from) << " -> " << Printable(to);
    present_.erase(from);
    present_.insert(to);
    ever_.insert(to);
    // The file keeps its content: it still says which host name it was made as.
    madeAs_[to] = madeAs_.count(from) ? madeAs_[from] : from;
  }
  std::string Content(const std::string& host) const {
    auto it = madeAs_.find(host);
    return it != madeAs_.end() ? it->second : host;
  }

  // One listing: each DOS name against the host and against every earlier round.
  void Check() {
    const std::vector<std::string> all = Listing("*.*");
    const std::map<std::string, std::string> before = dosOf_;
    std::set<std::string> given;  // DOS names of this listing
    std::map<std::string, std::string> hostOf;
    for (const std::string& dos : all) {
      EXPECT_TRUE(Valid83(dos)) << Where() << "invalid DOS name " << dos;
      EXPECT_TRUE(given.insert(dos).second) << Where() << "DOS name listed twice: " << dos;
      const std::string host = Resolve(dos);
      if (host.empty()) {
        continue;
      }
      hostOf[dos] = host;
      CheckHistory(dos, host);
    }
    EXPECT_EQ(hostOf.size(), present_.size()) << Where() << "listed entries vs host files";
    for (const auto& [dos, host] : hostOf) {
      CheckOwnForm(dos, host, before, hostOf);
    }
    CheckRetired();
    for (const char* pat : kPatterns) {
      std::vector<std::string> want;
      for (const std::string& n : all) {
        if (dos::WildcardMatch(pat, n)) {
          want.push_back(n);
        }
      }
      EXPECT_EQ(Listing(pat), want) << Where() << "pattern " << pat;
    }
  }
  std::vector<std::string> Listing(const std::string& pattern) const {
    std::vector<std::string> v = DosFixture::List(kDosDir + pattern);
    std::erase_if(v, [](const std::string& s) { return s == "." || s == ".."; });
    return v;
  }
  // The host name a listed DOS name resolves to, after checking that both
  // HostPath and an open reach that one file.
  std::string Resolve(const std::string& dos) {
    const std::string path = dos::HostPath(kDosDir + dos);
    const std::string prefix = fx_.Host("p/");
    if (dos::DosError() != 0 || path.compare(0, prefix.size(), prefix) != 0) {
      ADD_FAILURE() << Where() << dos << " does not resolve (" << Printable(path) << ")";
      return {};
    }
    const std::string host = path.substr(prefix.size());
    EXPECT_TRUE(present_.count(host)) << Where() << dos << " -> absent " << Printable(host);
    dos::File f;
    dos::Assign(f, kDosDir + dos);
    dos::FileMode = dos::kModeRead;
    dos::Reset(f, 1);
    EXPECT_EQ(dos::DosError(), 0) << Where() << "open " << dos;
    char buf[512];
    uint32_t done = 0;
    dos::BlockRead(f, buf, sizeof buf, done);
    dos::Close(f);
    (void)dos::DosError();
    EXPECT_EQ(std::string(buf, done), Content(host))
        << Where() << dos << " opened another file than " << Printable(host);
    return host;
  }
  void CheckHistory(const std::string& dos, const std::string& host) {
    auto old = dosOf_.find(host);
    if (old != dosOf_.end()) {
      EXPECT_EQ(dos, old->second) << Where() << Printable(host) << " had DOS name " << old->second;
    }
    auto owner = hostOf_.find(dos);
    if (owner != hostOf_.end()) {
      EXPECT_EQ(host, owner->second)
          << Where() << dos << " was given to " << Printable(owner->second);
    }
    dosOf_[host] = dos;
    hostOf_[dos] = host;
  }
  // A host name new in this round takes its own upper-cased 8.3 form when no
  // earlier round gave that name away: an exact spelling first, else the
  // smallest case twin of this round that only needed upper-casing.
  void CheckOwnForm(const std::string& dos, const std::string& host,
                    const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& hostOf) {
    const std::string form = OwnForm(host);
    if (form.empty() || before.count(host)) {
      return;
    }
    for (const auto& [h, d] : before) {
      if (d == form) {
        EXPECT_NE(dos, form) << Where() << Printable(host);
        return;
      }
    }
    std::string winner;  // the new host name that must hold `form`
    for (const auto& [d, h] : hostOf) {
      if (before.count(h) || OwnForm(h) != form) {
        continue;
      }
      if (h == form) {
        winner = h;
        break;
      }
      if (winner.empty() || h < winner) {
        winner = h;
      }
    }
    if (host == winner) {
      EXPECT_EQ(dos, form) << Where() << Printable(host) << " lost its own 8.3 name";
    }
  }
  // The DOS name of every host file that is gone finds nothing.
  void CheckRetired() {
    for (const auto& [host, dos] : dosOf_) {
      if (present_.count(host)) {
        continue;
      }
      EXPECT_EQ(dos::HostPath(kDosDir + dos), "") << Where() << "retired " << dos;
      EXPECT_EQ(dos::DosError(), dos::kFileNotFound) << Where() << "retired " << dos;
    }
  }

  DosFixture fx_;
  unsigned seed_;
  std::mt19937 rng_;
  int round_ = 0;
  std::set<std::string> present_;              // host names in the directory now
  std::set<std::string> ever_;                 // every host name it ever held
  std::map<std::string, std::string> madeAs_;  // renamed file -> name it was created as
  std::map<std::string, std::string> dosOf_;   // host name -> DOS name ever listed
  std::map<std::string, std::string> hostOf_;  // DOS name -> host name ever listed
};

TEST(DosNamesProperty, RandomChangesKeepNamesValidUniqueStableAndResolvable) {
  for (unsigned seed : kSeeds) {
    Property(seed).Run();
    if (HasFailure()) {
      break;
    }
  }
}

// The shape seed 62 found: the lower-case spelling of the name asked for is
// a host name the table still holds, retired, under its alias.
TEST(DosNamesProperty, RenameIntoARetiredSpellingTakesTheNameAsked) {
  DosFixture fx;
  fx.File("p/A~1", "exact");
  fx.File("p/a~1", "twin");
  fx.File("p/l", "moved");
  ASSERT_EQ(DosFixture::List("D:\\P\\A~1*"), (std::vector<std::string>{"A~1", "A~1~1"}));
  unlink(fx.Host("p/a~1").c_str());
  dos::File f;
  dos::Assign(f, "D:\\P\\A~1");
  dos::Erase(f);
  ASSERT_EQ(dos::DosError(), 0);
  (void)DosFixture::List("D:\\P\\*.*");
  dos::Assign(f, "D:\\P\\L");
  dos::Rename(f, "D:\\P\\A~1");
  ASSERT_EQ(dos::DosError(), 0);
  EXPECT_EQ(fx.Read("p/A~1"), "moved");
  EXPECT_FALSE(fx.Exists("p/a~1"));
  EXPECT_EQ(dos::HostPath("D:\\P\\A~1"), fx.Host("p/A~1"));
  EXPECT_EQ(DosFixture::List("D:\\P\\A~1*"), (std::vector<std::string>{"A~1"}));
}

}  // namespace
