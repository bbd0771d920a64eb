// The keywords a data file may hold, card by card: what the reader checks unknown words against
// and what the user's manual lists.
#pragma once

#include <span>
#include <string>

/// One keyword of a card: the card (its first word, or the block it stands in), the word, the
/// values it takes, what it means, and whether it opens a card (is a card's first word).
struct Keyword {
  const char* card;
  const char* word;
  const char* values;
  const char* meaning;
  bool opens = false;
};

/// Every keyword, in the order of a data file.
std::span<const Keyword> Keywords();

/// True when word is a keyword of card (both compared without regard to case).
bool IsKeyword(const char* card, const char* word);

/// The keywords of card nearest to word (a few letters apart, or word with letters, an
/// underscore or a plural left out or added), as "A" or "A or B"; "" when none is near. With a
/// null card, the keywords of every card.
std::string NearestKeywords(const char* card, const char* word);

/// The card of the table that a card whose first word is `first` belongs to (null: none).
const char* CardOf(const char* first);

/// True when a and b are a few letters apart (as NearestKeywords takes them), but not the same.
bool NearWords(const char* a, const char* b);

/// The line that follows the refusal of a word outside its list `words`: "\t<what> is one of A, B
/// or C" (with `list`; else "\t<what>"), and ": did you mean A?" when `written` is a few letters
/// from one of them.
std::string OneOf(const char* what, const char* written, std::span<const char* const> words, bool list = true);

/// The keyword table in the README's markdown form (a header row, then one row a keyword).
std::string KeywordTable();
