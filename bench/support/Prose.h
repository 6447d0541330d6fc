/*
 * Builds benchmark text by drawing phrases from fixed tables with a small random generator that
 * lives inside the function. Each pass assembles one sentence, may put a slip into it, counts its
 * words and appends it with a space or a paragraph break. All choices come from one sequence, so
 * adding, dropping or moving a draw changes the text that follows it, and timings taken before and
 * after no longer measure the same input.
 */
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

namespace qvn::bench {

// Ordinary English prose of about `words` words, made the same way every time: sentences drawn
// from a few patterns over a vocabulary of a few hundred words, in paragraphs of four to seven
// sentences, with a slip (a misspelling, a doubled word, a missing capital) in about one sentence
// in six. Unlike one sentence repeated, few words recur often enough to be answered from a cache.
inline std::string prose(int words) {
  static const char* const subjects[] = {
      "the team",       "our supplier",    "the new office", "every customer", "the review board",
      "a small group",  "the first draft", "my manager",     "the pilot",      "this quarter",
      "the old system", "each region",     "the survey",     "our partners",   "the budget",
      "the workshop",   "the river trail", "a local bakery", "the museum",     "the night shift"};
  static const char* const verbs[] = {
      "reviewed",  "postponed", "approved",  "questioned", "described", "measured", "replaced",
      "announced", "delivered", "explained", "ignored",    "improved",  "compared", "requested",
      "welcomed",  "rebuilt",   "tested",    "shared",     "finished",  "painted"};
  static const char* const objects[] = {
      "the proposal",          "a longer schedule",     "the shipping costs",
      "three open questions",  "the onboarding guide",  "a quieter workplace",
      "the quarterly figures", "an unusual request",    "the garden fence",
      "several broken chairs", "the annual report",     "a cheaper option",
      "the hiring plan",       "the invoices",          "a detailed summary",
      "the winter timetable",  "their travel expenses", "the visitor numbers"};
  static const char* const tails[] = {
      "before the end of the week",   "after a long discussion",     "without much enthusiasm",
      "on Tuesday morning",           "despite the heavy rain",      "with surprising speed",
      "because nobody else would",    "as the contract requires",    "for the second time",
      "while the printer was broken", "in front of the whole floor", "once the numbers arrived"};
  static const char* const openers[] = {"However,",     "Meanwhile,",        "In the end,",
                                        "As expected,", "Later that month,", "Fortunately,",
                                        "Still,"};
  // The left side is searched as a plain substring in lower case, so it also hits inside longer
  // words: "request" turns "requested" into "requetsed".
  static const char* const slips[][2] = {{"the proposal", "the propsal"},
                                         {"schedule", "schedual"},
                                         {"questions", "questons"},
                                         {"guide", "giude"},
                                         {"figures", "figuers"},
                                         {"request", "requets"},
                                         {"summary", "sumary"},
                                         {"expenses", "expences"},
                                         {"report", "reprot"},
                                         {"option", "opition"},
                                         {"discussion", "discusion"},
                                         {"surprising", "suprising"}};
  std::uint32_t state = 20240611u;
  const auto pick = [&state](std::size_t count) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator relies on.
    state = state * 1664525u + 1013904223u;
    // The lowest bit of the state merely alternates, since multiplier and increment are both odd;
    // the shift drops the eight weakest bits before the remainder is taken. `count` must not be 0.
    return static_cast<std::size_t>((state >> 8) % count);
  };
  // Taking the list by reference keeps its array type; by value it would decay to a pointer and
  // the division would give a wrong count.
  const auto countOf = [](const auto& list) { return sizeof list / sizeof list[0]; };
  std::string out;
  int made = 0;
  int inParagraph = 0;
  int paragraph = 4 + static_cast<int>(pick(4));
  while (made < words) {
    std::string sentence;
    if (pick(4) == 0) sentence += std::string(openers[pick(countOf(openers))]) + " ";
    sentence += std::string(subjects[pick(countOf(subjects))]) + " " + verbs[pick(countOf(verbs))] +
                " " + objects[pick(countOf(objects))];
    if (pick(3) != 0) sentence += std::string(" ") + tails[pick(countOf(tails))];
    // document() in the writing benchmark recognises a sentence's end by these two marks.
    sentence += pick(9) == 0 ? "?" : ".";
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    if (pick(6) == 0) {
      const auto& slip = slips[pick(countOf(slips))];
      const auto at = sentence.find(slip[0]);
      if (at != std::string::npos) {
        sentence.replace(at, std::string(slip[0]).size(), slip[1]);
      } else {
        // Doubles the second word: in "The team reviewed the invoices." the first space is at 3
        // and the next at 8, so " team" goes in again at 3. The second space is there because
        // every subject has at least two words and a verb follows.
        const auto space = sentence.find(' ');
        sentence.insert(space, sentence.substr(space, sentence.find(' ', space + 1) - space));
      }
    }
    // Counted after the slip, so a doubled word counts too; words are the spaces plus one.
    for (char c : sentence) made += c == ' ' ? 1 : 0;
    ++made;
    out += sentence;
    if (++inParagraph == paragraph) {
      out += "\n\n";
      inParagraph = 0;
      paragraph = 4 + static_cast<int>(pick(4));
    } else {
      out += " ";
    }
  }
  return out;
}

}  // namespace qvn::bench
