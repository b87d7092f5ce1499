// The prompts of the list screen (search, rename, copy destination) all edit
// one field with the line editor until the user accepts it with Enter or
// leaves with F10; every other key that ends a LineEditor call (a leaving
// key, another function key, a Ctrl character) only sends them round again.
// StartPrompt sets the editor's globals for a new field and RunPrompt does
// the round; EditField, EditOriginal and EditPos carry the result, and a
// prompt that checks the text and asks again calls RunPrompt once more with
// the field as the user left it.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

// How the user left a prompt.
enum class PromptEnd : uint8_t {
  kEnter,  // Enter: the field is accepted
  kF10,    // F10: the prompt's exit key
};

// EditField and EditOriginal := text (its length is the field's width),
// EditPos := 1, AllowedChars := allowed.
void StartPrompt(const std::string& text, const std::bitset<256>& allowed);
// Runs LineEditor at (x, y) of the current window, black on light grey, with
// the cursor shown and the field cleared by the first typed character, until
// Enter or F10 ends it. Cannot fail.
PromptEnd RunPrompt(uint8_t x, uint8_t y);
// Allowed-character set of the codes lo to hi, both included.
std::bitset<256> CharRange(uint8_t lo, uint8_t hi);

// The one-key questions: reads keys until one of `letters` (upper case,
// typed in either case) and returns it upper-cased; every other key, both
// bytes of an extended key included, is passed over.
char ReadOneOf(std::string_view letters);
// Writes text at the top left of the current window and clears the rest of
// that row.
void TopRowText(std::string_view text);
