// The five screen pictures as constant byte records, built at compile time
// from readable item lists (row, column, attribute, text). Items are stored
// row by row and, within a row, from left to right.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "screen/Templates.hpp"

namespace {

// Row and Col count from 1 on the whole screen, not from the corner of a box. Neither may be 0,
// because Encode uses 0 as its end mark.
struct Item {
  uint8_t Row;
  uint8_t Col;
  uint8_t Attr;
  std::string Text;
};

// Both columns come before both rows: {12, 68, 10, 14, 0} spans columns 12 to 68 and rows 10 to
// 14.
struct Header {
  uint8_t X1, X2, Y1, Y2, Background;
};

constexpr std::string Run(unsigned char c, int n) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(c));
}
constexpr std::string Ch(unsigned char c) {
  return Run(c, 1);
}

// Where char is signed this value is negative; passing it to Ch converts it back to 0xB3.
constexpr char kV = '\xB3';  // vertical bar

// Writes 13 header bytes, then for each row its number, its items as column, attribute, length and
// characters, and a 0. Row 12 of the search box becomes 12, then 12 5 1 B3, then 14 3 11 and the
// text "Search For:", then 68 5 1 B3, then 0.
constexpr std::vector<uint8_t> Encode(Header h, std::vector<Item> items) {
  // The pictures append their side bars after the listed items, so the rows arrive mixed. The loop
  // below starts a new row whenever the number changes and would split a row without this sort.
  // Two items at the same row and column would come out in unspecified order.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
  });
  std::vector<uint8_t> out{h.X1, h.X2, h.Y1, h.Y2, h.Background, 13, 0, 0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i == 0 || items[i].Row != items[i - 1].Row) {
      out.push_back(items[i].Row);
    }
    out.push_back(items[i].Col);
    out.push_back(items[i].Attr);
    // The length is one byte, so a text may have at most 255 characters. An empty text is still a
    // full item of three bytes, such as 80 7 0 in row 24 of the main screen.
    out.push_back(static_cast<uint8_t>(items[i].Text.size()));
    for (char c : items[i].Text) {
      out.push_back(static_cast<uint8_t>(c));
    }
    // The test for the last item comes first, which keeps items[i + 1] from reading past the end.
    if (i + 1 == items.size() || items[i + 1].Row != items[i].Row) {
      out.push_back(0);  // end of the row's items
    }
  }
  // After the last row two zeros stand together: one ends the row, and this one, in the place of a
  // row number, ends the record.
  out.push_back(0);  // end of the template
  // The total size, header and final 0 included, is known only now. It is stored low byte first:
  // 300 bytes would give 44 and 1.
  out[7] = static_cast<uint8_t>(out.size() & 0xFF);
  out[8] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

// Turns a captureless lambda returning an encoded record into a constant array.
template <class F>
constexpr auto Freeze(F) {
  // A vector's memory cannot outlive constant evaluation, so the lambda runs twice: here for the
  // size, which must be a constant to serve as the array's length, and below for the bytes to
  // copy. F{} can build the lambda anew only because it captures nothing.
  constexpr std::size_t n = F{}().size();
  std::array<uint8_t, n> a{};
  const std::vector<uint8_t> v = F{}();
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

// Column 62 is the divider between list and panel. Rows 4 and 23 put 61 line characters before
// their junction so that it falls on that column, and 18 after it to reach column 80. A change to
// one run must be balanced in the other.
constexpr auto kMainBytes = Freeze([] {
  std::vector<Item> it{
      {1, 8, 0x0E, "File Age Scanner"},
      {1, 30, 0x03, "- Version"},
      {3, 8, 0x03, "Filename Ext"},
      {3, 29, 0x03, "Size"},
      {3, 43, 0x03, "Date"},
      {3, 55, 0x03, "Time"},
      {3, 62, 0x05, Ch(kV)},
      {3, 66, 0x0B, "Compare Date"},
      {4, 1, 0x05, Run(0xC4, 61) + Ch(0xC5) + Run(0xC4, 18)},
      {5, 62, 0x05, Ch(kV)},
      {6, 62, 0x05, Ch(0xC6) + Run(0xCD, 18)},
      {7, 62, 0x05, Ch(kV)},
      {7, 67, 0x0B, "Sort Order"},
      {8, 62, 0x05, Ch(0xC3) + Run(0xC4, 18)},
      {9, 62, 0x05, Ch(kV)},
      {10, 62, 0x05, Ch(0xC6) + Run(0xCD, 18)},
      {11, 62, 0x05, Ch(kV)},
      {11, 68, 0x0B, "Pattern"},
      {12, 62, 0x05, Ch(0xC3) + Run(0xC4, 18)},
      {23, 1, 0x05, Run(0xC4, 61) + Ch(0xC1) + Run(0xC4, 18)},
      {24, 3, 0x0E, "F1"},
      {24, 9, 0x0E, "Shift-F1"},
      {24, 20, 0x0E, "SPACE"},
      {24, 30, 0x0E, "F3"},
      {24, 40, 0x0E, "F4"},
      {24, 48, 0x0E, "F5"},
      {24, 55, 0x0E, "F6"},
      {24, 62, 0x0E, "F7"},
      {24, 70, 0x0E, "F9"},
      {24, 76, 0x0E, "F10"},
      {24, 80, 0x07, ""},
      {25, 2, 0x0E, "Help"},
      {25, 10, 0x0E, "Search"},
      {25, 20, 0x0E, "Mark"},
      {25, 28, 0x0E, "Mark All  Remove  Delete  Copy"},
      {25, 61, 0x0E, "Print"},
      {25, 69, 0x0E, "Sort"},
      {25, 76, 0x0F, "Quit"},
  };
  // Below the last panel heading the divider is plain, so its bars down to row 22 are generated.
  for (uint8_t r = 13; r <= 22; ++r) {
    it.push_back({r, 62, 0x05, Ch(kV)});
  }
  return Encode({1, 80, 1, 25, 0}, it);
});

// The bottom line is broken for its caption: 38 characters fill columns 12 to 49, the text takes
// 51 to 60, and the last piece runs from 62 to the corner at 68. Columns 50 and 61 have no item.
constexpr auto kSearchBytes = Freeze([] {
  return Encode({12, 68, 10, 14, 0}, {
                                         {10, 12, 0x05, Ch(0xDA) + Run(0xC4, 55) + Ch(0xBF)},
                                         {11, 12, 0x05, Ch(kV)},
                                         {11, 68, 0x05, Ch(kV)},
                                         {12, 12, 0x05, Ch(kV)},
                                         {12, 14, 0x03, "Search For:"},
                                         {12, 68, 0x05, Ch(kV)},
                                         {13, 12, 0x05, Ch(kV)},
                                         {13, 68, 0x05, Ch(kV)},
                                         {14, 12, 0x05, Ch(0xC0) + Run(0xC4, 37)},
                                         {14, 51, 0x0E, "F10 - Exit"},
                                         {14, 62, 0x05, Run(0xC4, 6) + Ch(0xD9)},
                                     });
});

// Only the frame is recorded. The inside, columns 16 to 65 of rows 12 to 14, has no items.
constexpr auto kMessageBytes = Freeze([] {
  std::vector<Item> it{
      {11, 15, 0x05, Ch(0xDA) + Run(0xC4, 50) + Ch(0xBF)},
      {15, 15, 0x05, Ch(0xC0) + Run(0xC4, 50) + Ch(0xD9)},
  };
  for (uint8_t r = 12; r <= 14; ++r) {
    it.push_back({r, 15, 0x05, Ch(kV)});
    it.push_back({r, 66, 0x05, Ch(kV)});
  }
  return Encode({15, 66, 11, 15, 0}, it);
});

// The header's area, columns 30 to 50 and rows 3 to 24, is larger than the frame by two columns
// and one row on each side. The frame itself spans columns 32 to 48, which the bottom text fills
// exactly with 17 characters.
constexpr auto kNavigatorBytes = Freeze([] {
  std::vector<Item> it{
      {4, 32, 0x0E, Ch(0xDA) + Run(0xC4, 2)},
      {4, 36, 0x0F, "Drive  :"},
      {4, 45, 0x0E, Run(0xC4, 3) + Ch(0xBF)},
      {23, 32, 0x0E, Ch(0xC0) + " <ESC> - Exit  " + Ch(0xD9)},
  };
  for (uint8_t r = 5; r <= 22; ++r) {
    it.push_back({r, 32, 0x0E, Ch(kV)});
    it.push_back({r, 48, 0x0E, Ch(kV)});
  }
  return Encode({30, 50, 3, 24, 0}, it);
});

// One help row: key at column 4, description at column 14.
struct HelpLine {
  const char* Key;
  const char* Text;
};

// An entry's position sets its row: the first is on row 2, and the empty one, at index 16, falls
// on row 18, where the "Cursor Keys" heading stands. An entry added or removed shifts all that
// follow, and the loop in kHelpBytes needs exactly 23.
constexpr HelpLine kHelpKeys[] = {
    {"F1", "- This Window"},
    {"F2", "- Rename File"},
    {"F3", "- Mark/Unmark All"},
    {"F4", "- Remove From List"},
    {"F5", "- Delete Files"},
    {"F6", "- Copy Files"},
    {"F7", "- Print Dir List"},
    {"F9", "- Sort Dir List"},
    {"F10", "- Halt Program"},
    {"Ctrl-A", "- Remove Entry"},
    {"Ctrl-D", "- DOS"},
    {"Ctrl-F", "- Toggle Find Subdir"},
    {"Ctrl-M", "- Memory Available"},
    {"Ctrl-S", "- Toggle Sort Order"},
    {"Ctrl-U", "- Unmark all Files"},
    {"Alt-F10", "- Exit Program & CD"},
    {"", ""},
    {"Home", "- Top of Page"},
    {"End", "- Bottom of Page"},
    {"\x18", "- Up One Entry"},
    {"\x19", "- Down One Entry"},
    {"PgUp", "- Previous Page"},
    {"PgDn", "- Next Page"},
};  // rows 2 to 24

// A right-hand help item as stored in the table below.
struct TextItem {
  uint8_t Row;
  uint8_t Col;
  uint8_t Attr;
  const char* Text;
};

// A line in several colours is split into items whose columns must meet. On row 14 "]ame, ["
// starts at column 45 and has 7 characters, so the "E" stands at 52. Changing a text's length
// means moving the items after it.
constexpr TextItem kHelpRight[] = {
    {2, 38, 0x0B, "AGELIST"},
    {2, 46, 0x03, "is to list all directory entries"},
    {3, 36, 0x03, "from a specific date."},
    {3, 59, 0x0B, "AGELIST"},
    {3, 67, 0x03, "will default"},
    {4, 36, 0x03, "by searching from the current date to the"},
    {5, 36, 0x03, "oldest date in the directory."},
    {7, 36, 0x03, "The parameters are as follows:"},
    {8, 39, 0x0B, "AGELIST [Search Pattern] [Date] [-][/S]"},
    {9, 47, 0x0B, "[/O[N,E,D,T,S]] [/V] [/F]"},
    {10, 36, 0x0B, "date"},
    {10, 41, 0x03, "- Date to start search on"},
    {11, 39, 0x0B, "-"},
    {11, 41, 0x03, "- Search from date to current date"},
    {12, 38, 0x0B, "/S"},
    {12, 41, 0x03, "- Include subdirectories in list"},
    {13, 38, 0x0B, "/O"},
    {13, 41, 0x03, "- Sort directory contents by"},
    {14, 43, 0x03, "["},
    {14, 44, 0x0B, "N"},
    {14, 45, 0x03, "]ame, ["},
    {14, 52, 0x0B, "E"},
    {14, 53, 0x03, "]xtension, ["},
    {14, 65, 0x0B, "D"},
    {14, 66, 0x03, "]ate,"},
    {15, 43, 0x03, "["},
    {15, 44, 0x0B, "T"},
    {15, 45, 0x03, "]ime, ["},
    {15, 52, 0x0B, "S"},
    {15, 53, 0x03, "]ize"},
    {16, 38, 0x0B, "/V"},
    {16, 41, 0x03, "- Verify that search pattern exists"},
    {17, 43, 0x03, "in subdirectories prior to display"},
    {18, 38, 0x0B, "/F"},
    {18, 41, 0x03, "- Find subdir in list when cd'ing"},
    {20, 38, 0x03, "Ctrl-Home - First Entry"},
    {21, 38, 0x03, "Ctrl-End  - Last Entry"},
    {22, 38, 0x03, "Space Bar - Mark/Unmark File"},
    {23, 38, 0x03, "ENTER"},
    {23, 44, 0x0E, "(#1)"},
    {23, 48, 0x03, "- File Contents"},
    {24, 38, 0x03, "ENTER"},
    {24, 44, 0x0E, "(#2)"},
    {24, 48, 0x03, "- Subdirectory Listing"},
};

constexpr auto kHelpBytes = Freeze([] {
  std::vector<Item> it{
      {1, 2, 0x05, Ch(0xDA) + Run(0xC4, 8)},
      {1, 11, 0x7E, "Function Keys"},
      {1, 24, 0x05, Run(0xC4, 10) + Ch(0xC2) + Run(0xC4, 14)},
      {1, 49, 0x7E, "Brief Overview"},
      {1, 63, 0x05, Run(0xC4, 16) + Ch(0xBF)},
      {18, 2, 0x05, Ch(0xC3) + Run(0xC4, 10)},
      {18, 13, 0x7E, "Cursor Keys"},
      {18, 24, 0x05, Run(0xC4, 10) + Ch(0xB4)},
      {19, 34, 0x05, Ch(0xC0) + Run(0xC4, 44) + Ch(0xB4)},
      {25, 2, 0x05, Ch(0xC0) + Run(0xC4, 51)},
      {25, 55, 0x0E, "F10 - Exit This Screen"},
      {25, 78, 0x05, Ch(0xC4) + Ch(0xD9)},
  };
  for (uint8_t r = 2; r <= 24; ++r) {
    const HelpLine& h = kHelpKeys[r - 2];
    if (h.Key[0] != '\0') {
      it.push_back({r, 4, 0x03, h.Key});
      it.push_back({r, 14, 0x03, h.Text});
    }
    // The border bars skip the rows where a horizontal line already has a junction in that column:
    // row 18 at column 2 and row 19 at column 79. The middle divider stops at row 17, because rows
    // 18 and 19 bring their own characters at column 34.
    if (r != 18) {
      it.push_back({r, 2, 0x05, Ch(kV)});
    }
    if (r <= 17) {
      it.push_back({r, 34, 0x05, Ch(kV)});
    }
    if (r != 19) {
      it.push_back({r, 79, 0x05, Ch(kV)});
    }
  }
  // These can be added last, since Encode sorts them in among the keys and bars of their rows.
  for (const TextItem& i : kHelpRight) {
    it.push_back({i.Row, i.Col, i.Attr, i.Text});
  }
  return Encode({1, 80, 1, 25, 0}, it);
});

}  // namespace

// The pointer carries no length, so the end of a record can be told only from its size in bytes 7
// and 8 or from its end marks. The arrays are static, so the pointers stay valid for the whole
// run.
const ScreenTemplate MainScreen{kMainBytes.data()};
const ScreenTemplate SearchBox{kSearchBytes.data()};
const ScreenTemplate HelpScreen{kHelpBytes.data()};
const ScreenTemplate MessageBox{kMessageBytes.data()};
const ScreenTemplate NavigatorBox{kNavigatorBytes.data()};
