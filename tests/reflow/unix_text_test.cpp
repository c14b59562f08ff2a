// Unix text (/U): LF line ends, widths in display columns, cuts between grapheme
// clusters; in memory through the line breaker, and through the files of the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/switches.hpp"
#include "platform/console/test_hooks.hpp"
#include "reflow/reflow.hpp"
#include "reflow/text_kind.hpp"
#include "reflow_run.hpp"
#include "support/reflow_rules.hpp"

namespace rewrap::reflow {
namespace {

std::string repeat(std::string_view text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

using testing::lf_lines;

const std::string a_umlaut = "\xc3\xa4";                      // one column
const std::string e_acute = "e\xcc\x81";                      // e and a combining mark: one column
const std::string sun = "\xe6\x97\xa5";                       // East Asian wide: two columns
const std::string flag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";  // two regional indicators
// Man, ZWJ, woman, ZWJ, girl: one cluster of three wide characters.
const std::string family =
    "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";

using Case = testing::ReflowCase;

const std::vector<Case> unix_cases = {
    // Line ends: each output line ends as its input line did.
    {"EmptyFile", "", 78, false, "", 0, 0},
    {"LfEndsALine", "ab\ncd\n", 78, false, lf_lines({"ab", "cd"}), 2, 2},
    {"CrLfIsKept", "ab\r\ncd\r\n", 78, false, "ab\r\ncd\r\n", 2, 2},
    {"MixedLineEndsAreKept", "ab\r\ncd\nef\r\n\n", 78, false, "ab\r\ncd\nef\r\n\n", 4, 4},
    {"CutLinesOfACrLfLineKeepCrLf", "caf\xc3\xa9 one two three\r\nnext\r\n", 10, false,
     "caf\xc3\xa9 one\r\ntwo three\r\nnext\r\n", 2, 3},
    {"LongFirstLineEndsAsTheFileFirstLineDoes", repeat("ab ", 100) + "\r\n", 78, false,
     repeat(repeat("ab ", 25) + "ab\r\n", 3) + repeat("ab ", 21) + "ab\r\n", 1, 4},
    {"LastLineWithoutLf", "ab\ncd", 78, false, lf_lines({"ab", "cd"}), 2, 2},
    {"LoneCrAndCtrlZAreOrdinary", "a\rb\x1a c\r\r\n", 78, false, "a\rb\x1a c\r\r\n", 1, 1},
    // Widths in columns.
    {"TwoByteLettersCountOneColumn",
     lf_lines({repeat(a_umlaut, 3) + " " + repeat(a_umlaut, 4) + " " + repeat(a_umlaut, 2)}), 7,
     false, lf_lines({repeat(a_umlaut, 3), repeat(a_umlaut, 4) + " " + repeat(a_umlaut, 2)}), 1, 2},
    {"WideCharactersAtTheCut", lf_lines({sun + sun + " " + sun + sun + sun}), 5, false,
     lf_lines({sun + sun, sun + sun, sun}), 1, 3},
    {"WideCharacterWiderThanWidthIsALineOfItsOwn", lf_lines({sun + sun + "a"}), 1, false,
     lf_lines({sun, sun, "a"}), 1, 3},
    {"CombiningMarksTakeNoColumn", lf_lines({repeat(e_acute, 3) + " " + repeat(e_acute, 3)}), 3,
     false, lf_lines({repeat(e_acute, 3), repeat(e_acute, 3)}), 1, 2},
    {"BlankWithAMarkIsNoPlaceToCut",
     lf_lines({"abc \xcc\x81"
               "de fg"}),
     6, false,
     lf_lines({"abc \xcc\x81"
               "de",
               "fg"}),
     1, 2},
    {"FlagsAtACut", lf_lines({flag + flag + " " + flag}), 5, false, lf_lines({flag + flag, flag}),
     1, 2},
    {"FlagsWithoutABlankAreOneWord", lf_lines({flag + flag + flag}), 5, false,
     lf_lines({flag + flag + flag}), 1, 1},
    {"EmojiSequenceIsOneCluster", lf_lines({"a" + family + "b"}), 4, false,
     lf_lines({"a", family, "b"}), 1, 3},
    {"InvalidBytesCountOneAndStay", lf_lines({"\xff\xfe \xc3"}), 2, false,
     lf_lines({"\xff\xfe", "\xc3"}), 1, 2},
    {"CutCharacterAtTheEndStays", "ab\xe6\x97", 78, false, "ab\xe6\x97\n", 1, 1},
    // Pieces: a read of 255 bytes holds fewer columns than the width, and never ends a line.
    {"PieceOfFewerColumnsThanWidthEndsNoLine", lf_lines({repeat(a_umlaut, 200), "next"}), 255,
     false, lf_lines({repeat(a_umlaut, 200), "next"}), 2, 2},
    {"LongLineOfTwoByteLettersIsCutAtTheWidth", lf_lines({repeat(repeat(a_umlaut, 100) + " ", 3)}),
     255, false,
     lf_lines({repeat(a_umlaut, 100) + " " + repeat(a_umlaut, 100), repeat(a_umlaut, 100)}), 1, 2},
    {"WideLineOf78Columns", lf_lines({repeat(sun + " ", 30)}), 78, false,
     lf_lines({repeat(sun + " ", 25) + sun, repeat(sun + " ", 3) + sun}), 1, 2},
    {"WideLineAtWidth2", lf_lines({sun + "a" + sun + "b"}), 2, false,
     lf_lines({sun, "a", sun, "b"}), 1, 4},
    {"MarksAcrossPieceBorders", lf_lines({repeat("a" + std::string("\xcc\x81"), 120)}), 255, false,
     lf_lines({repeat("a" + std::string("\xcc\x81"), 120)}), 1, 1},
    // The short-line rules count columns too.
    {"BlankLinesAfterAWideSentence", lf_lines({sun + sun + ".", "x"}), 6, true,
     lf_lines({sun + sun + ".", "", "x"}), 2, 3},
    {"WideLineLongerThanWidthEndsTheRun", lf_lines({"a.", sun + sun + sun}), 5, true,
     lf_lines({"a.", "", sun + sun, sun, ""}), 2, 5},
};

// The paragraphs of Unix text: what ends a carry, where a carry goes, the blanks at a
// cut, tabs.
const std::vector<Case> paragraph_cases = {
    {"EmptyLineEndsACarry", lf_lines({"one two three", "", "four"}), 10, false,
     lf_lines({"one two", "three", "", "four"}), 3, 4},
    {"LineOfBlanksEndsACarry", lf_lines({"one two three", "  ", "four"}), 10, false,
     lf_lines({"one two", "three", "  ", "four"}), 3, 4},
    // With /B the empty line after a short line is there already: the empty input line
    // writes nothing.
    {"EmptyLineEndsACarryWithB", lf_lines({"one two three", "", "four"}), 10, true,
     lf_lines({"one two", "three", "", "four"}), 3, 4},
    {"CarryJoinsTheNextLine", lf_lines({"one two three", "four"}), 11, false,
     lf_lines({"one two", "three four"}), 2, 2},
    {"FlushAddsNoBlank", lf_lines({"one two three"}), 10, false, lf_lines({"one two", "three"}), 1,
     2},
    {"TrailingBlanksOfTheCarryGo", lf_lines({"one two three   ", "four"}), 11, false,
     lf_lines({"one two", "three four"}), 2, 2},
    {"CarryGoesBehindAnIndent", lf_lines({"    aaa bbb ccc eee", "    ddd"}), 16, false,
     lf_lines({"    aaa bbb ccc", "    eee ddd"}), 2, 2},
    {"CarryGoesBehindATab", lf_lines({"\taaa bbb ccc", "\tddd"}), 16, false,
     lf_lines({"\taaa bbb", "\tccc ddd"}), 2, 2},
    {"DashItemEndsACarry", lf_lines({"- one two three", "- four"}), 10, false,
     lf_lines({"- one two", "  three", "- four"}), 2, 3},
    {"StarPlusAndBulletItemsEndACarry",
     lf_lines({"aaa bbb ccc", "* x", "aaa bbb ccc", "  + y", "aaa bbb ccc", "\xe2\x80\xa2 z"}), 8,
     false,
     lf_lines(
         {"aaa bbb", "ccc", "* x", "aaa bbb", "ccc", "  + y", "aaa bbb", "ccc", "\xe2\x80\xa2 z"}),
     6, 9},
    {"NumberedItemsEndACarry", lf_lines({"aaa bbb ccc", "12. x", "aaa bbb ccc", " 3) y"}), 8, false,
     lf_lines({"aaa bbb", "ccc", "12. x", "aaa bbb", "ccc", " 3) y"}), 4, 6},
    {"MarkWithoutABlankIsNoItem", lf_lines({"aaa bbb ccc", "*x", "aaa bbb ccc", "3.x"}), 8, false,
     lf_lines({"aaa bbb", "ccc *x", "aaa bbb", "ccc 3.x"}), 4, 4},
    {"NoBlankAtTheEndOfACutLine", lf_lines({"aaaa bbbb cccc dddd."}), 9, false,
     lf_lines({"aaaa bbbb", "cccc", "dddd."}), 1, 3},
    {"NoBlankInFrontOfTheRest", lf_lines({"aaaa.  bbbb cccc"}), 6, false,
     lf_lines({"aaaa.", "bbbb", "cccc"}), 1, 3},
    {"IndentAloneIsNoPlaceToCut", lf_lines({"    abcdefghij"}), 8, false,
     lf_lines({"    abcdefghij"}), 1, 1},
    // Tabs reach the next multiple of 8 columns; a cut never falls inside one.
    {"TabCountsToTheNextStop", lf_lines({"\tab cd ef"}), 12, false, lf_lines({"\tab", "cd ef"}), 1,
     2},
    {"ShortLineWithATabStaysWhole", lf_lines({"a\tb"}), 10, false, lf_lines({"a\tb"}), 1, 1},
    {"TabThatDoesNotFitGoesToTheCut", lf_lines({"abcdefgh\tij"}), 10, false,
     lf_lines({"abcdefgh", "ij"}), 1, 2},
    {"TabThatFitsStays", lf_lines({"ab cdefg\thi"}), 10, false, lf_lines({"ab", "cdefg\thi"}), 1,
     2},
    // An indent as wide as the width goes, as the blanks at a cut do.
    {"IndentAsWideAsTheWidthGoes", lf_lines({"\t\tab cd", "ef"}), 6, false,
     lf_lines({"ab cd", "ef"}), 2, 2},
    {"IndentOfBlanksAsWideAsTheWidthGoes", lf_lines({"      abcdefgh"}), 6, false,
     lf_lines({"abcdefgh"}), 1, 1},
};

// The layout of Unix text, one row per rule, in the order the rules are stated.
const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // three wide characters
const std::string full_stop = "\xe3\x80\x82";                         // ideographic full stop
const std::string hangul_ga_na = "\xea\xb0\x80\xeb\x82\x98";          // 가나
const std::string hangul_da_ra = "\xeb\x8b\xa4\xeb\x9d\xbc";          // 다라
const std::string hangul_ma_ba = "\xeb\xa7\x88\xeb\xb0\x94";          // 마바
const std::string hangul_sa_a = "\xec\x82\xac\xec\x95\x84";           // 사아
const std::string hyphen = "\xe2\x80\x90";                            // U+2010
const std::vector<Case> layout_cases = {
    // A line as wide as the width fits; a blank right behind the width is a cut.
    {"LineAsWideAsTheWidthFits", lf_lines({"abcde fghij", "klmno pqrst"}), 11, false,
     lf_lines({"abcde fghij", "klmno pqrst"}), 2, 2},
    {"BlankRightBehindTheWidthIsACut", lf_lines({"abcde fghij klm"}), 11, false,
     lf_lines({"abcde fghij", "klm"}), 1, 2},
    // Continuation indent: the cut line's indent, or a list item's text column.
    {"RestKeepsTheIndent", lf_lines({"    aaa bbb ccc"}), 11, false,
     lf_lines({"    aaa bbb", "    ccc"}), 1, 2},
    {"RestHangsUnderAListItemsText", lf_lines({"  * aaa bbb ccc", "  * ddd"}), 11, false,
     lf_lines({"  * aaa bbb", "    ccc", "  * ddd"}), 2, 3},
    {"RestHangsUnderAnOptionsDescription",
     lf_lines({"       -i        If the -i option is present, the shell is interactive."}), 60,
     false,
     lf_lines({"       -i        If the -i option is present, the shell is",
               "                 interactive."}),
     1, 2},
    {"FirstLineIndentStaysWithItsRest", lf_lines({"  aaa bbb ccc", "ddd eee fff ggg"}), 11, false,
     lf_lines({"  aaa bbb", "  ccc ddd", "eee fff ggg"}), 2, 3},
    {"FieldAfterAFieldsIndentedLineEndsACarry", lf_lines({"Source: a", " bbb ccc dd", "Lic: x"}),
     10, false, lf_lines({"Source: a", " bbb ccc", " dd", "Lic: x"}), 3, 4},
    {"ListItemsTextGoesOnUnderIt", lf_lines({"  * aaa bbb ccc", "    ddd"}), 11, false,
     lf_lines({"  * aaa bbb", "    ccc ddd"}), 2, 2},
    // A rest goes only into a line of the same paragraph.
    {"DeeperLineEndsACarry", lf_lines({"to do that pass", "\t-G"}), 12, false,
     lf_lines({"to do that", "pass", "\t-G"}), 2, 3},
    {"OptionLineEndsACarry", lf_lines({"       a b c d e f g h", "       -l  login"}), 16, false,
     lf_lines({"       a b c d e", "       f g h", "       -l  login"}), 2, 3},
    {"HeaderFieldAfterAFieldEndsACarry",
     lf_lines({"Author: A. U. Thor <a@b.c>", "Date:   Mon Jan 4"}), 20, false,
     lf_lines({"Author: A. U. Thor", " <a@b.c>", "Date:   Mon Jan 4"}), 2, 3},
    {"FieldAfterProseTakesACarry", lf_lines({"aaa bbb ccc ddd", "Note: x"}), 12, false,
     lf_lines({"aaa bbb ccc", "ddd Note: x"}), 2, 2},
    // Prefixes are part of the indent.
    {"QuotedRestKeepsItsPrefix", lf_lines({"> aaa bbb ccc", "> ddd"}), 11, false,
     lf_lines({"> aaa bbb", "> ccc ddd"}), 2, 2},
    {"QuotedRestIsRepeatedOnItsLines", lf_lines({"> > aaa bbb ccc ddd"}), 11, false,
     lf_lines({"> > aaa bbb", "> > ccc ddd"}), 1, 2},
    {"OtherQuoteDepthEndsACarry", lf_lines({"> aaa bbb ccc", ">> ddd"}), 11, false,
     lf_lines({"> aaa bbb", "> ccc", ">> ddd"}), 2, 3},
    {"UnquotedLineEndsACarry", lf_lines({"> aaa bbb ccc", "ddd"}), 11, false,
     lf_lines({"> aaa bbb", "> ccc", "ddd"}), 2, 3},
    {"PrefixOnlyLineEndsACarry", lf_lines({"> aaa bbb ccc", ">", "> ddd"}), 11, false,
     lf_lines({"> aaa bbb", "> ccc", ">", "> ddd"}), 3, 4},
    {"CommentLeadersArePrefixes",
     lf_lines({"# aaa bbb ccc", "# ddd", "// aaa bbb cc", "; aaa bbb ccc", "-- aaa bbb cc", "x"}),
     11, false,
     lf_lines({"# aaa bbb", "# ccc ddd", "// aaa bbb", "// cc", "; aaa bbb", "; ccc", "-- aaa bbb",
               "-- cc", "x"}),
     6, 9},
    {"DashesAtColumnOneAreNoComment", lf_lines({" -- aaa bbb ccc ddd"}), 12, false,
     lf_lines({" -- aaa bbb", " ccc ddd"}), 1, 2},
    // A prefix as wide as the width is text: no part of it goes in front of another
    // line's text.
    {"PrefixAsWideAsTheWidthIsText", lf_lines({">>>>>>>>>> aaa bbb ccc", ">>>>>>>>>> x"}), 8, false,
     lf_lines({">>>>>>>>>>", "aaa bbb", "ccc >>>>>>>>>>", "x"}), 2, 4},
    // "#word" is a comment written without its blank: its rests get one. "#123" is none.
    {"LeaderWithoutABlankBeforeAWordIsAPrefix", lf_lines({"#aaa bbb ccc", "#ddd"}), 11, false,
     lf_lines({"#aaa bbb", "# ccc ddd"}), 2, 2},
    {"HashBeforeADigitIsNoPrefix", lf_lines({"#123 bbb ccc", "#456"}), 11, false,
     lf_lines({"#123 bbb", "ccc #456"}), 2, 2},
    // A rest that ends a sentence flows on.
    {"SentenceRestFlowsOn", lf_lines({"aaa bbb ccc.", "ddd"}), 9, false,
     lf_lines({"aaa bbb", "ccc. ddd"}), 2, 2},
    {"SentenceRestBeforeAnEmptyLineStaysALine", lf_lines({"aaa bbb ccc.", "", "ddd"}), 9, false,
     lf_lines({"aaa bbb", "ccc.", "", "ddd"}), 3, 4},
    // CJK.
    {"NoBlankBetweenTwoWideCharacters", lf_lines({japanese + japanese, japanese}), 10, false,
     lf_lines({japanese + "\xe6\x97\xa5\xe6\x9c\xac", "\xe8\xaa\x9e" + japanese}), 2, 2},
    {"BorderBetweenWideCharactersIsACut", lf_lines({"ab " + japanese + japanese}), 8, false,
     lf_lines({"ab \xe6\x97\xa5\xe6\x9c\xac", "\xe8\xaa\x9e" + japanese}), 1, 2},
    {"NoLineStartsWithClosingPunctuation", lf_lines({japanese + full_stop}), 6, false,
     lf_lines({"\xe6\x97\xa5\xe6\x9c\xac", "\xe8\xaa\x9e" + full_stop}), 1, 2},
    {"NoLineStartsWithAsciiClosingBehindAWideCharacter", lf_lines({japanese + ".", "x"}), 6, false,
     lf_lines({"\xe6\x97\xa5\xe6\x9c\xac", "\xe8\xaa\x9e. x"}), 2, 2},
    {"ListMarkerIsNeverAlone", lf_lines({"- abcdefghij kl", "", "- ab cd"}), 4, false,
     lf_lines({"- abcdefghij", "  kl", "", "- ab", "  cd"}), 3, 5},
    // Words stay whole: one that does not fit behind the continuation indent goes
    // behind a shallower one, as deep as it fits, keeping the prefix.
    {"WordGoesBehindAShallowerIndent", lf_lines({"          aaa bbbbbbbbbbbbb ccc"}), 20, false,
     lf_lines({"          aaa", "       bbbbbbbbbbbbb", "          ccc"}), 1, 3},
    {"WordBehindAShallowerIndentKeepsThePrefix", lf_lines({"      # aaa bbbbbbbbbbbbbbbb"}), 20,
     false, lf_lines({"      # aaa", "  # bbbbbbbbbbbbbbbb"}), 1, 2},
    {"WordBehindAShallowerHangKeepsTheQuote", lf_lines({"> - aaa bbbbbbbbbbbbbbbbb"}), 20, false,
     lf_lines({"> - aaa", ">  bbbbbbbbbbbbbbbbb"}), 1, 2},
    // A line's own start keeps an indent that leaves room: only rests go shallower, so
    // that a list item stays at its depth.
    {"FirstWordKeepsItsLinesOwnIndent", lf_lines({"        bbbbbbbbbbbbbbb ccc"}), 20, false,
     lf_lines({"        bbbbbbbbbbbbbbb", "        ccc"}), 1, 2},
    {"ListItemsLineKeepsItsDepth",
     lf_lines({"  - `/etc/mirrorsync/mirrors.d/local.conf` and more"}), 40, false,
     lf_lines({"  - `/etc/mirrorsync/mirrors.d/local.conf`", "    and more"}), 1, 2},
    // A rest goes no shallower than two blanks of an indented line's indent: at column 0
    // it would read as a changelog's heading, a new header field or a new block.
    {"IndentWiderThanTheWidthKeepsTwoBlanks",
     lf_lines({std::string(49, ' ') + "(Closes: #1035012, #1035877)."}), 40, false,
     lf_lines({"  (Closes: #1035012, #1035877)."}), 1, 1},
    {"FieldsRestKeepsItsHangPastTheWidth",
     lf_lines({"Extends: commit 3f9d2c81a7e4b6051c2d8e9f0a1b2c3d4e5f6a7b"}), 40, false,
     lf_lines({"Extends: commit", " 3f9d2c81a7e4b6051c2d8e9f0a1b2c3d4e5f6a7b"}), 1, 2},
    // An option's words are few; a justified description's double blank is no gap.
    {"OptionWithItsArgumentsHangsBehindTheGap",
     lf_lines({"  -o, --output FILE  write the output into this file"}), 40, false,
     lf_lines({"  -o, --output FILE  write the output", "                     into this file"}), 1,
     2},
    {"DoubleBlankBehindManyWordsIsNoOptionsGap",
     lf_lines({"   -n aa bb cc dd ee ff gg hh  ii  jj kk ll mm nn"}), 30, false,
     lf_lines({"   -n aa bb cc dd ee ff gg hh", "   ii  jj kk ll mm nn"}), 1, 2},
    {"OptionWordsThatLeaveNoRoomAreText", lf_lines({"  -o with many words  descriptionlong"}), 20,
     false, lf_lines({"  -o with many words", "  descriptionlong"}), 1, 2},
    // A word that fits behind no lead stands whole on its line, at the continuation
    // indent: the one line wider than the width.
    {"WordThatFitsBehindNoLeadStandsWhole", lf_lines({"> > aaa bbbbbbbbbbbbbbbbb"}), 20, false,
     lf_lines({"> > aaa", "> > bbbbbbbbbbbbbbbbb"}), 1, 2},
    {"UrlLongerThanTheWidthStandsWhole",
     lf_lines({"See https://example.org/releasenotes.html#9.2p1 for more."}), 30, false,
     lf_lines({"See", "https://example.org/releasenotes.html#9.2p1", "for more."}), 1, 3},
    {"WordLongerThanAPieceIsWrittenAsItComes",
     lf_lines({"aa " + std::string(600, 'x') + " bb cc", "dd"}), 8, false,
     lf_lines({"aa", std::string(600, 'x'), "bb cc dd"}), 2, 3},
    {"WordLongerThanAPieceEndsItsLine", lf_lines({"  aa " + repeat(a_umlaut, 400), "  bb"}), 8,
     false, lf_lines({"  aa", "  " + repeat(a_umlaut, 400), "  bb"}), 2, 3},
    // No rest starts with what reads as a block's start: the cut moves to the blank
    // before, or after.
    {"NoRestStartsWithAQuoteMark", lf_lines({"aaa bbb > ccc"}), 8, false,
     lf_lines({"aaa", "bbb >", "ccc"}), 1, 3},
    {"NoRestStartsWithAQuoteMarkInAQuote", lf_lines({"> aaa bbb > ccc"}), 10, false,
     lf_lines({"> aaa", "> bbb >", "> ccc"}), 1, 3},
    {"NoRestStartsWithAHeadingOrAComment", lf_lines({"aaa bbb ## ccc", "", "aaa bbb # ccc"}), 8,
     false, lf_lines({"aaa", "bbb ##", "ccc", "", "aaa", "bbb #", "ccc"}), 3, 7},
    {"NoRestStartsWithAListItem",
     lf_lines({"aaa bbb - ccc", "", "aaa bbb * ccc", "", "aaa bbb + ccc", "", "aaa bbb 12. ccc", "",
               "aaa bbb 3) ccc"}),
     8, false,
     lf_lines({"aaa", "bbb -", "ccc", "", "aaa", "bbb *", "ccc", "", "aaa", "bbb +", "ccc", "",
               "aaa", "bbb 12.", "ccc", "", "aaa", "bbb 3)", "ccc"}),
     9, 19},
    {"NoRestStartsWithATableRowOrAnUnderline",
     lf_lines({"aaa bbb | ccc", "", "aaa bbb ===", "aaa bbb ---"}), 8, false,
     lf_lines({"aaa", "bbb |", "ccc", "", "aaa", "bbb ===", "aaa", "bbb ---"}), 4, 8},
    {"MarkInsideAWordStartsNoBlock", lf_lines({"aaa bbb #ccc -ddd"}), 8, false,
     lf_lines({"aaa bbb", "#ccc", "-ddd"}), 1, 3},
    {"WithoutABlankBeforeTheCutMovesAfter", lf_lines({"aaaaaaa > bbb"}), 8, false,
     lf_lines({"aaaaaaa >", "bbb"}), 1, 2},
    {"RestAtTheEndOfAReadWaitsForWhatFollows",
     lf_lines({repeat("a ", 117) + std::string(20, 'b') + " > c d"}), 20, false,
     repeat(repeat("a ", 9) + "a\n", 11) +
         lf_lines({repeat("a ", 6) + "a", std::string(20, 'b') + " >", "c d"}),
     1, 14},
    // A read ends behind "##": what the next read brings decides whether a line may start
    // with it.
    {"WordAtTheEndOfAReadThatNeedNotStartABlock",
     lf_lines({repeat("aaaa ", 47) + std::string(17, 'c') + " ##" + "#x cc"}), 16, false,
     repeat("aaaa aaaa aaaa\n", 15) + lf_lines({"aaaa aaaa", std::string(17, 'c'), "###x cc"}), 1,
     18},
    {"WordAtTheEndOfAReadThatStartsABlock",
     lf_lines({repeat("aaaa ", 47) + std::string(17, 'c') + " ##" + " cc"}), 16, false,
     repeat("aaaa aaaa aaaa\n", 15) + lf_lines({"aaaa aaaa", std::string(17, 'c') + " ##", "cc"}),
     1, 18},
    // Korean: a line end between two Hangul words is a blank, and Hangul words are cut
    // at blanks only.
    {"HangulRestJoinsHangulWithABlank",
     lf_lines({hangul_ga_na + " " + hangul_da_ra + " " + hangul_ma_ba, hangul_sa_a}), 10, false,
     lf_lines({hangul_ga_na + " " + hangul_da_ra, hangul_ma_ba + " " + hangul_sa_a}), 2, 2},
    {"HangulWordsAreCutAtBlanksOnly", lf_lines({hangul_ga_na + " " + hangul_da_ra + hangul_ma_ba}),
     8, false, lf_lines({hangul_ga_na, hangul_da_ra + hangul_ma_ba}), 1, 2},
    {"HangulWordLongerThanTheWidthStandsWhole",
     lf_lines({hangul_ga_na + hangul_da_ra + hangul_ma_ba + " " + hangul_sa_a}), 8, false,
     lf_lines({hangul_ga_na + hangul_da_ra + hangul_ma_ba, hangul_sa_a}), 1, 2},
    // A manual page's hyphen at a line's end joins the next line's text without a blank;
    // an ASCII one does not.
    {"LineEndingInAHyphenJoinsWithoutABlank", lf_lines({"aaa bbb giga" + hyphen, "bytes"}), 10,
     false, lf_lines({"aaa bbb", "giga" + hyphen + "bytes"}), 2, 2},
    {"LineEndingInAnAsciiHyphenJoinsWithABlank", lf_lines({"aaa bbb giga-", "bytes"}), 11, false,
     lf_lines({"aaa bbb", "giga- bytes"}), 2, 2},
    // Short lines are never joined.
    {"ShortLinesAreNeverJoined", lf_lines({"aaa", "bbb."}), 78, false, lf_lines({"aaa", "bbb."}), 2,
     2},
};

// The formats whose own tools read Unix text: header blocks, changelogs, signatures, code
// with comments and docstrings.
const std::vector<Case> format_cases = {
    // A header field's rest hangs at one blank, so that the field goes on.
    {"HeaderFieldRestHangsAtOneBlank",
     lf_lines({"Subject: Re: build notes for the mirror machines", "Date: Mon"}), 30, false,
     lf_lines({"Subject: Re: build notes for", " the mirror machines", "Date: Mon"}), 2, 3},
    {"TrailerRestHangsAtOneBlank", lf_lines({"", "Signed-off-by: Ann Example <ann@example.org>"}),
     30, false, lf_lines({"", "Signed-off-by: Ann Example", " <ann@example.org>"}), 2, 3},
    // A field's name is never alone on a line: a first word that does not fit behind it
    // stays with it.
    {"FieldNameIsNeverLeftAlone",
     lf_lines(
         {"Message-ID: <20250508115424.GA1234@example.org>", "Subject: Re: averyverylongword"}),
     20, false,
     lf_lines(
         {"Message-ID: <20250508115424.GA1234@example.org>", "Subject: Re:", " averyverylongword"}),
     2, 3},
    // A line of prose that takes the rest shows the field was none.
    {"FieldRestGoesIntoProseWithoutItsHang", lf_lines({"Note: aaa bbb ccc", "ddd eee"}), 13, false,
     lf_lines({"Note: aaa bbb", "ccc ddd eee"}), 2, 2},
    {"LowerCaseFieldIsASubjectThatDoesNotHang", lf_lines({"reflow: aaa bbb ccc", ""}), 12, false,
     lf_lines({"reflow: aaa", "bbb ccc", ""}), 2, 3},
    {"FieldInProseDoesNotHang", lf_lines({"aaa", "Note: bbb ccc ddd"}), 13, false,
     lf_lines({"aaa", "Note: bbb ccc", "ddd"}), 2, 3},
    {"FieldAfterAnMboxFromLineHangs",
     lf_lines({"From ann@example.org Thu May  8 11:54:24 2025", "Subject: aaa bbb ccc ddd"}), 20,
     false,
     lf_lines({"From ann@example.org Thu May  8 11:54:24 2025", "Subject: aaa bbb ccc", " ddd"}), 2,
     3},
    // Lines that their tools read whole stay whole, and take no rest.
    {"CommitLineStaysWhole",
     lf_lines({"commit 0123456789abcdef0123456789abcdef01234567", "Author: A"}), 20, false,
     lf_lines({"commit 0123456789abcdef0123456789abcdef01234567", "Author: A"}), 2, 2},
    {"DebianHeadingStaysWhole",
     lf_lines({"aaa bbb ccc", "openssh (1:9.2p1-2) bookworm-security; urgency=medium"}), 8, false,
     lf_lines({"aaa bbb", "ccc", "openssh (1:9.2p1-2) bookworm-security; urgency=medium"}), 2, 3},
    {"DebianTrailerStaysWhole",
     lf_lines({" -- Ann Example <ann@example.org>  Mon, 04 Jan 2027 10:00:00 +0000"}), 40, false,
     lf_lines({" -- Ann Example <ann@example.org>  Mon, 04 Jan 2027 10:00:00 +0000"}), 1, 1},
    {"GnuChangeLogDateLineStaysWhole", lf_lines({"2025-05-08  Ann Example  <ann@example.org>"}), 30,
     false, lf_lines({"2025-05-08  Ann Example  <ann@example.org>"}), 1, 1},
    {"HeadingWithoutADistributionIsCut", lf_lines({"openssh (1:9.2p1-2); urgency=medium"}), 20,
     false, lf_lines({"openssh (1:9.2p1-2);", "urgency=medium"}), 1, 2},
    // Everything behind a signature's line stays as it is, up to the next message.
    {"SignatureStaysAsItIs",
     lf_lines({"aaa bbb ccc", "-- ", "Ann Example, Example Org, Somewhere Street 1",
               "> not a quote to cut"}),
     10, false,
     lf_lines({"aaa bbb", "ccc", "-- ", "Ann Example, Example Org, Somewhere Street 1",
               "> not a quote to cut"}),
     4, 5},
    {"SignatureEndsAtTheNextMessage",
     lf_lines({"-- ", "Ann Example and a long signature line", "",
               "From bob@example.org Fri May  9 10:00:00 2025", "Subject: aaa bbb ccc ddd"}),
     20, false,
     lf_lines({"-- ", "Ann Example and a long signature line", "",
               "From bob@example.org Fri May  9 10:00:00 2025", "Subject: aaa bbb ccc", " ddd"}),
     5, 6},
    {"DashesWithoutTheBlankAreNoSignature", lf_lines({"--", "aaa bbb ccc"}), 8, false,
     lf_lines({"--", "aaa bbb", "ccc"}), 2, 3},
    // A comment stays a comment.
    {"CommentRestKeepsItsLeaderWithoutItsIndent",
     lf_lines({std::string(30, ' ') + "# aaa bbb ccc"}), 40, false,
     lf_lines({std::string(30, ' ') + "# aaa bbb", "  # ccc"}), 1, 2},
    {"SlashesRestKeepsItsLeaderWithoutItsIndent",
     lf_lines({std::string(30, ' ') + "// aaa bbb cc"}), 40, false,
     lf_lines({std::string(30, ' ') + "// aaa bbb", "  // cc"}), 1, 2},
    {"QuoteRestKeepsItsMarksWithoutItsIndent", lf_lines({std::string(20, ' ') + "> aaa bbb ccc"}),
     26, false, lf_lines({std::string(20, ' ') + "> aaa", "  > bbb ccc"}), 1, 2},
    {"TrailingCommentGoesOnAtItsColumn",
     lf_lines({"x = 0.25  # see the note about rounding", "y = 1"}), 30, false,
     lf_lines({"x = 0.25  # see the note about", "          # rounding", "y = 1"}), 2, 3},
    {"TrailingCommentRestGoesIntoTheCommentBelow",
     lf_lines({"x = 0.25  # see the note about rounding", "          # in the docs"}), 30, false,
     lf_lines(
         {"x = 0.25  # see the note about", "          # rounding in the", "          # docs"}),
     2, 3},
    {"LeaderIsNotLeftAloneBehindTheCode", lf_lines({"x = 0.25  # see the note", "y"}), 12, false,
     lf_lines({"x = 0.25", "# see the", "# note", "y"}), 2, 4},
    // Cut in front of it, the comment is a comment line of its own.
    {"CutInFrontOfATrailingCommentKeepsItAComment",
     lf_lines({"value = compute(a, b, c, d)  // why", "next()"}), 30, false,
     lf_lines({"value = compute(a, b, c, d)", "// why", "next()"}), 2, 3},
    {"QuoteBehindABackslashStaysInItsString",
     lf_lines({"x = re.compile(r'[\\'a]')  # the mark", "y"}), 30, false,
     lf_lines({"x = re.compile(r'[\\'a]')", "# the mark", "y"}), 2, 3},
    {"OneBlankBeforeTheCommentOfAnAssignment",
     lf_lines({"error = TimeoutError # kept for the old name", "y"}), 30, false,
     lf_lines({"error = TimeoutError # kept", "# for the old name", "y"}), 2, 3},
    // A cut in the code leaves the comment to the rest, which goes on as a comment line.
    {"CutInTheCodeLeavesTheCommentToTheRest",
     lf_lines({"value = compute(a, b)  # see the note below", "y"}), 20, false,
     lf_lines({"value = compute(a,", "b)  # see the note", "# below", "y"}), 2, 4},
    {"CommentBehindCodeThatGoesShallowerStaysAComment",
     lf_lines({std::string(34, ' ') + "call(aaa, bbb)  # the sentence-ending mark"}), 40, false,
     lf_lines({"  call(aaa, bbb)  # the sentence-ending", "  # mark"}), 1, 2},
    {"HashInsideAStringIsNoComment", lf_lines({"s = \"a  # b c\"", "t"}), 12, false,
     lf_lines({"s = \"a  # b", "c\" t"}), 2, 2},
    // No rest behind a string's closing quotes, none into them.
    {"RestOfAClosingDocstringIsALineOfItsOwn",
     lf_lines({"    \"\"\"Return the value and a long line goes here.\"\"\"", "    return x"}), 40,
     false,
     lf_lines(
         {"    \"\"\"Return the value and a long line", "    goes here.\"\"\"", "    return x"}),
     2, 3},
    {"ClosingQuotesAloneTakeNoRest",
     lf_lines({"    \"\"\"Return the value of the thing", "    \"\"\"", "    return x"}), 30, false,
     lf_lines({"    \"\"\"Return the value of the", "    thing", "    \"\"\"", "    return x"}), 3,
     4},
    {"DocstringLinesTakeRests",
     lf_lines({"    '''Return the value of the thing", "    and more.", "    '''"}), 30, false,
     lf_lines({"    '''Return the value of the", "    thing and more.", "    '''"}), 3, 3},
};

// Markdown text: its blocks that are no paragraph stay as they are and take no rest.
const std::string long_code(600, 'x');
const std::vector<Case> markdown_cases = {
    {"FenceStaysAsItIs",
     lf_lines({"aaa bbb ccc", "```sh", "make all the things with a long command", "```", "ddd"}),
     10, false,
     lf_lines({"aaa bbb", "ccc", "```sh", "make all the things with a long command", "```", "ddd"}),
     5, 6},
    {"FenceClosesOnlyBySameCharAtLeastAsLong",
     lf_lines({"~~~~", "~~~ no close", "```", "code code code", "~~~~", "aaa bbb ccc ddd"}), 10,
     false,
     lf_lines({"~~~~", "~~~ no close", "```", "code code code", "~~~~", "aaa bbb", "ccc ddd"}), 6,
     7},
    {"LineLongerThanAPieceInAFencePassesThrough", lf_lines({"```", long_code, "```"}), 20, false,
     lf_lines({"```", long_code, "```"}), 3, 3},
    {"LineLongerThanAPieceInAFenceWithBHasNoEmptyLineInside", lf_lines({"```", long_code, "```"}),
     20, true, lf_lines({"```", long_code, "```"}), 3, 3},
    {"BAddsNoEmptyLineInAFence", lf_lines({"```", "code.", "", "more.", "```", "text."}), 20, true,
     lf_lines({"```", "code.", "", "more.", "```", "text.", ""}), 6, 7},
    {"FenceInAQuote",
     lf_lines({"> ```", "> a long code line in a quote", "> ```", "> aaa bbb ccc"}), 12, false,
     lf_lines({"> ```", "> a long code line in a quote", "> ```", "> aaa bbb", "> ccc"}), 4, 5},
    {"IndentedCodeStays",
     lf_lines({"Text:", "", "    some code that is long and stays", "", "aaa bbb ccc"}), 10, false,
     lf_lines({"Text:", "", "    some code that is long and stays", "", "aaa bbb", "ccc"}), 5, 6},
    {"IndentedLineInAParagraphIsText", lf_lines({"aaa bbb", "    ccc ddd eee fff"}), 12, false,
     lf_lines({"aaa bbb", "    ccc ddd", "    eee fff"}), 2, 3},
    {"ParagraphOfAListItemIsNoCode", lf_lines({"- aaa", "", "    bbb ccc ddd eee"}), 12, false,
     lf_lines({"- aaa", "", "    bbb ccc", "    ddd eee"}), 3, 4},
    {"TableRowsStay",
     lf_lines({"aaa bbb ccc", "| name | a long description |", "|------|:------------------|",
               "a row without a bar in it"}),
     8, false,
     lf_lines({"aaa bbb", "ccc", "| name | a long description |", "|------|:------------------|",
               "a row without a bar in it"}),
     4, 5},
    {"BarInACodeSpanIsNoTable", lf_lines({"aaa `a|b` ccc ddd"}), 10, false,
     lf_lines({"aaa `a|b`", "ccc ddd"}), 1, 2},
    {"AtxHeadingStaysWholeAndTakesNoRest",
     lf_lines({"aaa bbb ccc", "# A heading that is rather long", "## x"}), 10, false,
     lf_lines({"aaa bbb", "ccc", "# A heading that is rather long", "## x"}), 3, 4},
    {"CommentLeadersAreText", lf_lines({"// aaa bbb ccc", "#aaa bbb ccc"}), 10, false,
     lf_lines({"// aaa bbb", "ccc #aaa", "bbb ccc"}), 2, 3},
    {"SetextUnderlineAndThematicBreaksStay",
     lf_lines({"Title that is long", "=================", "aaa bbb ccc", "---", "* * *"}), 10,
     false,
     lf_lines({"Title that", "is long", "=================", "aaa bbb", "ccc", "---", "* * *"}), 5,
     7},
    {"HtmlBlockStaysToTheEmptyLine",
     lf_lines({"<div align=\"center\">", "  <img src=\"logo.png\" alt=\"a long text\">", "</div>",
               "", "aaa bbb ccc"}),
     10, false,
     lf_lines({"<div align=\"center\">", "  <img src=\"logo.png\" alt=\"a long text\">", "</div>",
               "", "aaa bbb", "ccc"}),
     5, 6},
    {"HtmlCommentStaysToItsEnd",
     lf_lines({"<!-- a comment", "", "that goes on and on -->", "aaa bbb ccc"}), 10, false,
     lf_lines({"<!-- a comment", "", "that goes on and on -->", "aaa bbb", "ccc"}), 4, 5},
    {"AutolinkIsNoHtml", lf_lines({"<https://example.org> aaa bbb"}), 22, false,
     lf_lines({"<https://example.org>", "aaa bbb"}), 1, 2},
    {"LinkDefinitionStays", lf_lines({"[docs]: https://example.org/a/long/path \"Title\""}), 20,
     false, lf_lines({"[docs]: https://example.org/a/long/path \"Title\""}), 1, 1},
    {"FrontMatterStays",
     lf_lines({"---", "title: A long title that goes past", "---", "aaa bbb ccc"}), 10, false,
     lf_lines({"---", "title: A long title that goes past", "---", "aaa bbb", "ccc"}), 4, 5},
    {"NoRestIntoAnItemAQuoteOrHtml",
     lf_lines({"aaa bbb ccc", "- item", "aaa bbb ccc", "> quote", "aaa bbb ccc", "<b>x</b>"}), 8,
     false,
     lf_lines(
         {"aaa bbb", "ccc", "- item", "aaa bbb", "ccc", "> quote", "aaa bbb", "ccc", "<b>x</b>"}),
     6, 9},
    {"HardBreakRestIsALineOfItsOwn", lf_lines({"aaa bbb ccc ddd  ", "eee"}), 12, false,
     lf_lines({"aaa bbb ccc", "ddd  ", "eee"}), 2, 3},
    {"BackslashHardBreakRestIsALineOfItsOwn", lf_lines({"aaa bbb ccc ddd\\", "eee"}), 12, false,
     lf_lines({"aaa bbb ccc", "ddd\\", "eee"}), 2, 3},
    {"HardBreakTakesARestAndKeepsIt", lf_lines({"aaa bbb ccc", "ddd  ", "eee"}), 9, false,
     lf_lines({"aaa bbb", "ccc ddd  ", "eee"}), 3, 3},
    {"CutInAHardBreakMovesToTheWordBefore", lf_lines({"aaa bbb ccc", "ddd  ", "eee"}), 8, false,
     lf_lines({"aaa bbb", "ccc", "ddd  ", "eee"}), 3, 4},
    {"HardBreakThatOnlyItsBlanksPutPastTheWidthStays", lf_lines({"aaa bbb  ", "ccc"}), 7, false,
     lf_lines({"aaa bbb  ", "ccc"}), 2, 2},
    {"ListItemsAndQuotesAsInUnixText", lf_lines({"- aaa bbb ccc", "> aaa bbb ccc"}), 9, false,
     lf_lines({"- aaa bbb", "  ccc", "> aaa bbb", "> ccc"}), 2, 4},
};

class UnixText : public ::testing::TestWithParam<Case> {};

TEST_P(UnixText, GivesTheExpectedLinesAndCounts) {
  const Case& c = GetParam();
  const testing::ReflowedText out =
      testing::reflow_unix_text(c.input, c.width, c.blank_after_sentence);
  EXPECT_EQ(out.text, c.expected);
  EXPECT_EQ(out.lines_read, c.lines_read);
  EXPECT_EQ(out.lines_written, c.lines_written);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnixText, ::testing::ValuesIn(unix_cases),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Paragraphs, UnixText, ::testing::ValuesIn(paragraph_cases),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Layout, UnixText, ::testing::ValuesIn(layout_cases),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Formats, UnixText, ::testing::ValuesIn(format_cases),
                         [](const auto& info) { return info.param.name; });

const TextKind markdown_kind{LineEnds::unix, Characters::utf8, false, false, false, true};

class MarkdownText : public ::testing::TestWithParam<Case> {};

TEST_P(MarkdownText, GivesTheExpectedLinesAndCounts) {
  const Case& c = GetParam();
  const testing::ReflowedText out =
      testing::reflow_as(c.input, markdown_kind, c.width, c.blank_after_sentence);
  EXPECT_EQ(out.text, c.expected);
  EXPECT_EQ(out.lines_read, c.lines_read);
  EXPECT_EQ(out.lines_written, c.lines_written);
}

INSTANTIATE_TEST_SUITE_P(Blocks, MarkdownText, ::testing::ValuesIn(markdown_cases),
                         [](const auto& info) { return info.param.name; });

// Outside Markdown, "#" begins a comment and a fence is text.
TEST(MarkdownTextAlone, HasTheRulesOfItsBlocks) {
  const std::string text = lf_lines({"# aaa bbb ccc", "```", "aaa bbb ccc"});
  EXPECT_EQ(testing::reflow_unix_text(text, 10, false).text,
            lf_lines({"# aaa bbb", "# ccc", "```", "aaa bbb", "ccc"}));
  EXPECT_EQ(testing::reflow_as(text, markdown_kind, 10, false).text, text);
}

// Lines of ASCII words of at most 8 letters, one blank between words, none at either end:
// no empty line, indent, prefix, list item, tab or sentence end; a rest and the line it
// goes into, of at most `longest` characters, fit into one piece.
std::vector<std::string> plain_paragraph(std::mt19937& random, std::size_t longest) {
  static const std::string words[] = {"word", "x", "ab,", "cd", "ef'", "gh-", "ij", "abcdefgh"};
  std::vector<std::string> lines(1 + random() % 12);
  for (std::string& line : lines) {
    const std::size_t size = random() % longest;
    line = words[random() % std::size(words)];
    while (line.size() < size) line += " " + words[random() % std::size(words)];
  }
  lines.push_back("end");
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::string_view line_end) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(line_end);
  return text;
}

// DOS text's lines without the blanks at their ends, with LF.
std::string unix_form_of(const std::string& dos) {
  std::string out;
  std::size_t start = 0;
  while (start < dos.size()) {
    const std::size_t cr = dos.find("\r\n", start);
    std::string line = dos.substr(start, cr - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    start = cr + 2;
  }
  return out;
}

// Where Unix text has nothing that ends a carry, stands in front of one or ends a
// sentence, its lines at a width are those of DOS text one column wider (where a line as
// wide as the width is short, and its cut blank is kept), but for the blanks at the cuts.
// (At a piece's border DOS text writes the short end of a carry and its overflow as a
// line; Unix text lets it wait for the rest of its line.)
TEST(UnixTextAscii, PlainParagraphsGiveTheLinesOfTheDosTwinOneColumnWider) {
  std::mt19937 random(20260512);
  for (int round = 0; round < 300; ++round) {
    for (const std::uint8_t width : {10, 11, 20, 78, 200}) {
      const std::vector<std::string> lines =
          plain_paragraph(random, reflow::piece_capacity - 8 - width);
      const testing::ReflowedText dos =
          testing::reflow_text(joined(lines, "\r\n"), static_cast<std::uint8_t>(width + 1), false);
      const testing::ReflowedText unix_text =
          testing::reflow_unix_text(joined(lines, "\n"), width, false);
      ASSERT_EQ(unix_text.text, unix_form_of(dos.text))
          << "round " << round << ", width " << int{width};
      ASSERT_EQ(unix_text.lines_read, dos.lines_read);
      ASSERT_EQ(unix_text.reads, dos.reads);
    }
  }
}

// UTF-8 of every kind, CR, CR LF and LF, invalid bytes.
std::string random_unix_text(std::mt19937& random, std::size_t size, bool with_leads = false) {
  static const std::string parts[] = {"word",
                                      " ",
                                      "  ",
                                      ".",
                                      "\n",
                                      "\r\n",
                                      "\r",
                                      "\x1a",
                                      a_umlaut,
                                      e_acute,
                                      sun,
                                      flag,
                                      family,
                                      "\xff",
                                      "\xcc\x81\xcc\x81",
                                      "\xe2\x80",
                                      "abcdefghij",
                                      repeat(sun, 40),
                                      repeat(a_umlaut, 150)};
  // Leads: prefixes, list items, indents, fields; CJK punctuation.
  static const std::string leads[] = {
      "\n> ",   "\n> > ", "\n>",  "\n# ",     "\n// ",         "\n-- ",        "\n  * ",
      "\n12. ", "\n    ", "\n\t", "\nWord: ", "\n       -x  ", "\xe3\x80\x82", "\xe6\x97\xa5."};
  std::string text;
  while (text.size() < size) {
    text += with_leads && random() % 4 == 0 ? leads[random() % std::size(leads)]
                                            : parts[random() % std::size(parts)];
  }
  return text;
}

TEST(UnixTextAnyText, FitsTheWidthAndKeepsEveryCharacter) {
  std::mt19937 random(20260513);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_unix_text(random, 100 + random() % 1500, true);
    for (const std::uint8_t width : {1, 2, 5, 78, 200, 255})
      for (const bool blank_lines : {false, true}) {
        const std::string out = testing::reflow_unix_text(text, width, blank_lines).text;
        SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width));
        ASSERT_EQ(testing::unix_line_fault(out, width, text), "");
        // A lone CR that a cut puts before a line end reads as part of it.
        ASSERT_EQ(testing::unix_text_fault(text, out, true), "");
      }
  }
}

// A rest carried into a long run of tabs, at widths where 31 tabs are short: the carry
// once grew with every read until its buffer cut the line's last word off.
TEST(UnixTextAnyText, KeepsTheWordBehindALongRunOfTabsAtWidthsNearThePiece) {
  for (const Characters characters : {Characters::bytes, Characters::utf8})
    for (const std::uint8_t width : {249, 252, 255}) {
      const std::string text = std::string(width - 1u, 'a') + " b" + std::string(1600, '\t') +
                               "c\n" + repeat("d\t", 300) + "e\n";
      const std::string out =
          testing::reflow_as(text, {LineEnds::unix, characters, false}, width, false).text;
      SCOPED_TRACE("width " + std::to_string(width));
      EXPECT_EQ(testing::unix_line_fault(out, width), "");
      EXPECT_EQ(testing::unix_output_content_of(out), testing::unix_content_of(text));
    }
}

// Quote prefixes wider than the width: the cut through the first line's prefix once put
// its last quote marks in front of the next lines' text.
TEST(UnixTextAnyText, KeepsTheOrderOfPrefixesWiderThanTheWidth) {
  const std::string quotes(27, '>');
  const std::string text =
      "   " + quotes + " " + std::string(10, '\0') + "l mm nnn\n" + quotes + ",\n" + quotes + ",";
  for (const std::uint8_t width : {8, 24, 27, 30}) {
    const std::string out = testing::reflow_unix_text(text, width, false).text;
    SCOPED_TRACE("width " + std::to_string(width));
    EXPECT_EQ(testing::unix_line_fault(out, width), "");
    EXPECT_EQ(testing::unix_text_fault(text, out, true), "");
  }
}

// The check of what Unix text keeps allows a prefix to move and to be repeated, and
// nothing else.
TEST(UnixTextKept, PrefixesMayMoveAndRepeatButNoOtherByteChanges) {
  const std::string in = lf_lines({"> aaa bbb ccc", "> ddd"});
  EXPECT_EQ(testing::unix_text_fault(in, lf_lines({"> aaa bbb", "> ccc ddd"})), "");
  EXPECT_EQ(testing::unix_text_fault(in, lf_lines({"> aaa bbb", "ccc > ddd"})), "");
  EXPECT_NE(testing::unix_text_fault(in, lf_lines({"> aaa bbb", "> ccc dd"})), "");
  EXPECT_NE(testing::unix_text_fault(in, lf_lines({"> aaa bbb", "> ddd ccc"})), "");
  EXPECT_NE(testing::unix_text_fault(in, lf_lines({"> aaa bbb ccc", "> ddd", "# x"})), "");
  EXPECT_NE(testing::unix_text_fault(in, lf_lines({"> aaa bbb > ccc", "> ddd"})), "");
}

// Through the disk, wherever the buffer's borders fall: the lines of the breaker in memory,
// for the kind the file's start gives, or /U.
class TextOfEveryKindFile : public testing::ReflowRun {
 protected:
  void TearDown() override {
    platform::test_buffer_size = 0;
    ReflowRun::TearDown();
  }
};

std::string without(std::string text, char c) {
  std::erase(text, c);
  return text;
}

TEST_F(TextOfEveryKindFile, GivesTheLinesOfTheBreakerAtAnyBufferSize) {
  std::mt19937 random(20260514);
  std::set<std::pair<LineEnds, Characters>> kinds;
  for (int round = 0; round < 12; ++round) {
    const std::string text = random_unix_text(random, 700 + random() % 900);
    const bool unix_switch = round % 3 == 0;
    for (const std::string& variant : {text, without(text, '\r'), without(text, '\xff')}) {
      cmdline::unix_text = unix_switch;
      TextKind kind = kind_of_start(testing::bytes_of(variant), false);
      if (unix_switch) kind = {LineEnds::unix, Characters::utf8, false};
      kinds.insert({kind.line_ends, kind.characters});
      for (const std::uint8_t width : {1, 20, 78, 255}) {
        const testing::ReflowedText expected =
            testing::reflow_as(variant, kind, width, round % 2 != 0);
        for (const std::size_t size : {0, 1, 2, 3, 7, 256, 511}) {
          platform::test_buffer_size = size;
          EXPECT_EQ(reflow(variant, width, round % 2 != 0), expected.text)
              << "round " << round << ", width " << int{width} << ", buffer " << size;
          EXPECT_EQ(lines_read, expected.lines_read);
          EXPECT_EQ(lines_written, expected.lines_written);
        }
      }
    }
  }
  EXPECT_EQ(kinds.size(), 4u) << "every kind of text was run";
}

// A Markdown file by its name: its fenced line, longer than a piece, goes out as it is
// read, wherever the buffer's borders fall; under another name (one sign is no Markdown)
// the same text is Unix text, whose long line is cut.
TEST_F(TextOfEveryKindFile, MarkdownByItsNameKeepsItsBlocksAtAnyBufferSize) {
  const std::string code = repeat("code ", 120) + "end";
  const std::string text = lf_lines({"Words that are cut at the width of twenty.", "", "```sh",
                                     code, "```", "More words that are cut."});
  const TextKind unix_kind{LineEnds::unix, Characters::bytes, false};
  for (const auto& [name, kind] :
       {std::pair{"notes.md", markdown_kind}, std::pair{"notes.txt", unix_kind}}) {
    const std::string expected = testing::reflow_as(text, kind, 20, false).text;
    EXPECT_EQ(expected.find(code + "\n") != std::string::npos, kind.markdown) << name;
    for (const std::size_t size : {0, 1, 2, 3, 7, 256, 511}) {
      platform::test_buffer_size = size;
      std::string path = name;
      std::transform(path.begin(), path.end(), path.begin(), ::toupper);
      EXPECT_EQ(reflow(text, 20, false, name, path), expected) << name << ", buffer " << size;
    }
  }
}

// DOS text is read in bytes up to its first byte above 127 and decides there: UTF-8
// from there on is measured in columns, the carry and the short run handed over as they
// stand; code page 437 stays bytes. Wherever the buffer's borders fall, and with /D.
TEST_F(TextOfEveryKindFile, DosTextDecidesItsCharactersAtItsFirstByteAbove127) {
  std::string ascii;
  for (int n = 0; ascii.size() < 1500; ++n)
    ascii += std::string(n % 5 == 0 ? 300 : 1 + n % 90, 'a' + static_cast<char>(n % 26)) +
             (n % 7 == 0 ? "\r\n" : " ");
  const std::string utf8_rest = "\r\n" + repeat(sun + " " + e_acute + "t" + a_umlaut + " ", 90) +
                                "\r\n" + repeat(family + " ", 30) + "end.\r\n";
  // "╚»" is C8 AF, valid UTF-8; the bytes behind it are not.
  const std::string cp437_rest =
      "\r\n" + repeat("\xc8\xaf", 60) + " \x84\x94\x81 " + std::string(400, '\xdb') + "\r\n";
  const TextKind bytes_kind{LineEnds::dos, Characters::bytes, false};
  const TextKind utf8_kind{LineEnds::dos, Characters::utf8, false};
  for (const auto& [text, kind] :
       {std::pair{ascii + utf8_rest, utf8_kind}, std::pair{ascii + cp437_rest, bytes_kind},
        std::pair{ascii + "\x1a" + utf8_rest, bytes_kind}})
    for (const std::uint8_t width : {1, 20, 78, 255})
      for (const bool dos_switch : {false, true}) {
        const std::string expected =
            testing::reflow_as(text, dos_switch ? bytes_kind : kind, width, width == 20).text;
        for (const std::size_t size : {0, 1, 7, 256, 511}) {
          platform::test_buffer_size = size;
          cmdline::dos_text = dos_switch;
          EXPECT_EQ(reflow(text, width, width == 20), expected)
              << "width " << int{width} << ", buffer " << size << (dos_switch ? ", /D" : "");
        }
      }
}

}  // namespace
}  // namespace rewrap::reflow
