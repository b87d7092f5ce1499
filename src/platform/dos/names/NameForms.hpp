// The DOS form of one host name: whether it is its own 8.3 name, becomes
// one by upper-casing, or needs an alias, and what an alias is made from.
// Internal to src/platform/.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dos::names {

// How a host name maps to DOS: already its own 8.3 form, 8.3 after
// upper-casing (or losing a trailing dot), or in need of an alias.
enum class NameKind { Exact, Upper, Alias };

// A DOS name held in place: at most 12 characters ("NNNNNNNN.EEE"), NUL
// padded, so twelve bytes hold it whole.
struct DosName {
  char Ch[12] = {};
  bool empty() const { return Ch[0] == 0; }
  void clear() { std::memset(Ch, 0, sizeof Ch); }
  // Takes s (cut to 12 characters).
  void Set(std::string_view s) {
    const std::size_t n = s.size() < 12 ? s.size() : 12;
    std::memcpy(Ch, s.data(), n);
    std::memset(Ch + n, 0, sizeof Ch - n);
  }
  std::string_view View() const { return {Ch, strnlen(Ch, sizeof Ch)}; }
  operator std::string_view() const { return View(); }
  std::string Str() const { return std::string(View()); }
};

struct NameForm {
  NameKind Kind = NameKind::Alias;
  DosName Dos;        // the 8.3 form for Exact and Upper
  char Base[9] = {};  // alias material (for any kind): cleaned base, up to 8
  char Ext[4] = {};   // and cleaned extension, up to 3
  uint8_t BaseLen = 0, ExtLen = 0;
  std::string_view AliasBase() const { return {Base, BaseLen}; }
  std::string_view AliasExt() const { return {Ext, ExtLen}; }
};
// Classifies a host name and prepares its alias material.
NameForm ClassifyName(std::string_view host);
// How a host name maps to DOS; for Exact and Upper its 8.3 form into *dos.
NameKind KindOf(std::string_view host, DosName* dos);
// The cleaned base and extension an alias is made from, into f.
void AliasMaterial(std::string_view host, NameForm& f);
// The numbered alias with tail number n ("~" and n's decimal digits) made
// from a host name's alias material: its base cut to leave room for the
// tail, its extension.
DosName NumberedAliasOf(std::string_view host, uint32_t n);
// The base and extension an alias is made from (trailing dots dropped; the
// extension follows the last dot unless only dots or blanks precede it).
void SplitForAlias(std::string_view host, std::string_view& base, std::string_view& ext);
// The DOS extension of a host name into out (4 bytes), its length: the same
// whether the name keeps its own 8.3 form or gets an alias.
uint8_t DosExtension(std::string_view host, char* out);
// True when `name` is a valid upper-case 8.3 DOS name (not a device name).
bool IsValidDosName(std::string_view name);

}  // namespace dos::names
