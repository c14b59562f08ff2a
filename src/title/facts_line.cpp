#include "title/facts_line.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "screen/colours.hpp"
#include "title/title_screen.hpp"

namespace rewrap::title {

namespace {

constexpr std::size_t interior_width = 78;
constexpr std::size_t facts_room = 77;  // the interior's width but its last column

// A name's cells; an empty one is the right half of the wide character before it.
using Cells = std::vector<reflow::Bytes>;

// The names as shown, and their cells, which point into them.
struct ShownNames {
  std::vector<std::string> names;
  std::vector<Cells> cells;
};

ShownNames shown_names(const std::vector<std::string>& names) {
  ShownNames shown;
  shown.names.reserve(names.size());
  for (const std::string& name : names)
    shown.names.push_back(platform::shown_name(reflow::bytes_of(name)));
  shown.cells.reserve(names.size());
  for (const std::string& name : shown.names)
    shown.cells.push_back(platform::name_cells(reflow::bytes_of(name)));
  return shown;
}

std::size_t gap_cells() {
  return messages::MSG_PAGE_NAME_GAP.length();
}

// The mark of names left out of a list: a gap and "…".
std::size_t mark_cells() {
  return gap_cells() + platform::ellipsis_cells();
}

// The cells of a name from `first` to `end`; a wide character cut in two is a blank.
void write_cells(const Cells& name, std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    const bool right_half_alone = i == first && name[i].empty();
    const bool left_half_alone = i + 1 == end && end < name.size() && name[end].empty();
    if (right_half_alone || left_half_alone) {
      platform::write_char(' ');
    } else {
      platform::write_name(name[i]);
    }
  }
}

// A name in at most `room` cells: too long, it keeps its start and its end around "…".
void write_shortened(const Cells& name, std::size_t room) {
  if (name.size() <= room) return write_cells(name, 0, name.size());
  if (room == 0) return;
  const std::size_t kept = room - std::min(room, platform::ellipsis_cells());
  const std::size_t head = (kept + 1) / 2;
  write_cells(name, 0, head);
  platform::write_ellipsis();
  write_cells(name, name.size() - (kept - head), name.size());
}

// How a list of names fills its room: the first, shortened if it must be, then as many
// whole ones as fit, and the mark when some are left out; in too little room, "…".
struct ListPlan {
  std::size_t first = 0;  // the first name's cells
  std::size_t shown = 0;  // names shown, the first included
  bool marked = false;
  std::size_t cells = 0;
};

std::size_t natural_cells(const std::vector<Cells>& names) {
  std::size_t cells = 0;
  for (std::size_t i = 0; i < names.size(); ++i)
    cells += (i == 0 ? 0 : gap_cells()) + names[i].size();
  return cells;
}

ListPlan plan_list(const std::vector<Cells>& names, std::size_t room) {
  if (names.empty()) return {};
  const std::size_t natural = natural_cells(names);
  if (natural <= room) return {names[0].size(), names.size(), false, natural};
  const std::size_t mark = names.size() > 1 ? mark_cells() : 0;
  // Too little room for a piece of the first name beside the mark: "…" alone.
  if (names.size() > 1 && room < mark + platform::ellipsis_cells() + 1)
    return {0, 0, true, platform::ellipsis_cells()};
  ListPlan plan{std::min(names[0].size(), room - std::min(room, mark)), 1, false, 0};
  std::size_t used = plan.first;
  while (plan.shown < names.size()) {
    const std::size_t next = used + gap_cells() + names[plan.shown].size();
    const bool last = plan.shown + 1 == names.size();
    if (next + (last ? 0 : mark) > room) break;
    used = next;
    ++plan.shown;
  }
  plan.marked = plan.shown < names.size();
  plan.cells = used + (plan.marked ? mark : 0);
  return plan;
}

void write_list(const std::vector<Cells>& names, const ListPlan& plan) {
  if (names.empty()) return;
  if (plan.shown == 0) return platform::write_ellipsis();
  write_shortened(names[0], plan.first);
  for (std::size_t i = 1; i < plan.shown; ++i) {
    platform::write_text(messages::MSG_PAGE_NAME_GAP);
    write_cells(names[i], 0, names[i].size());
  }
  if (plan.marked) {
    platform::write_text(messages::MSG_PAGE_NAME_GAP);
    platform::write_ellipsis();
  }
}

// The kinds of text, each a whole text that is never cut: for one file its label; for
// several, each kind of lines with its count, in the order the files bring them, and
// the count of its files in UTF-8 ("5 Unix (2 UTF-8)"), or in the plain form without.
struct LinesCount {
  std::string_view lines;
  std::size_t count = 0;
  std::vector<std::pair<std::string_view, std::size_t>> characters;
};

std::vector<LinesCount> lines_counts(const std::vector<PageKind>& kinds) {
  std::vector<LinesCount> groups;
  for (const PageKind& kind : kinds) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const LinesCount& g) { return g.lines == kind.lines; });
    if (group == groups.end()) group = groups.insert(groups.end(), LinesCount{kind.lines, 0, {}});
    ++group->count;
    if (kind.characters.empty()) continue;
    auto& characters = group->characters;
    auto same = std::find_if(characters.begin(), characters.end(),
                             [&](const auto& c) { return c.first == kind.characters; });
    if (same == characters.end()) same = characters.insert(characters.end(), {kind.characters, 0});
    ++same->second;
  }
  return groups;
}

struct KindTexts {
  std::vector<std::string> full;
  std::vector<std::string> plain;
};

KindTexts kind_texts(const std::vector<PageKind>& kinds) {
  using namespace messages;
  if (kinds.size() == 1) return {{std::string(kinds[0].label)}, {std::string(kinds[0].label)}};
  KindTexts texts;
  for (const LinesCount& group : lines_counts(kinds)) {
    std::string text = std::to_string(group.count) + " " + std::string(group.lines);
    texts.plain.push_back(text);
    for (std::size_t i = 0; i < group.characters.size(); ++i) {
      text += i == 0 ? MSG_PAGE_CHARACTERS.str() : MSG_PAGE_NAME_GAP.str();
      text +=
          std::to_string(group.characters[i].second) + " " + std::string(group.characters[i].first);
    }
    if (!group.characters.empty()) text += MSG_PAGE_CHARACTERS_END.str();
    texts.full.push_back(std::move(text));
  }
  return texts;
}

// The cells of the first `shown` kinds, with the mark of the rest when some are left out.
std::size_t kinds_cells(const std::vector<std::string>& kinds, std::size_t shown) {
  if (shown == 0) return platform::ellipsis_cells();
  std::size_t cells = shown < kinds.size() ? mark_cells() : 0;
  for (std::size_t i = 0; i < shown; ++i) cells += (i == 0 ? 0 : gap_cells()) + kinds[i].size();
  return cells;
}

// Every kind whole. Where they overrun `room`, the counts in UTF-8 give way first, then
// the last kinds; in too little room for one, "…" stands for them all.
struct KindsPlan {
  const std::vector<std::string>* texts = nullptr;
  std::size_t shown = 0;
};

KindsPlan plan_kinds(const KindTexts& kinds, std::size_t room) {
  if (kinds_cells(kinds.full, kinds.full.size()) <= room) return {&kinds.full, kinds.full.size()};
  KindsPlan plan{&kinds.plain, kinds.plain.size()};
  while (plan.shown > 0 && kinds_cells(kinds.plain, plan.shown) > room) --plan.shown;
  return plan;
}

void write_kinds(const std::vector<std::string>& kinds, std::size_t shown) {
  if (shown == 0) return platform::write_ellipsis();
  for (std::size_t i = 0; i < shown; ++i) {
    if (i != 0) platform::write_text(messages::MSG_PAGE_NAME_GAP);
    platform::write_text(kinds[i]);
  }
  if (shown < kinds.size()) {
    platform::write_text(messages::MSG_PAGE_NAME_GAP);
    platform::write_ellipsis();
  }
}

// The room the old backups take from the lists' room. The first name comes first: it
// stays whole where it can, and the backups keep at least their "…"; beyond that the
// backups may take up to half. A first name too long to be whole shares the room half
// and half.
std::size_t backups_room(const std::vector<Cells>& names, const std::vector<Cells>& backups,
                         std::size_t room) {
  if (backups.empty()) return 0;
  const std::size_t least = platform::ellipsis_cells();
  const std::size_t first =
      names.empty() ? 0 : names[0].size() + (names.size() > 1 ? mark_cells() : 0);
  std::size_t share = room / 2;
  if (first + least <= room) share = std::max(least, std::min(share, room - first));
  return std::min(natural_cells(backups), share);
}

// The line's texts around the lists and the kinds.
struct FixedTexts {
  std::string files;     // "3 files: ", or nothing for one file
  std::string width;     // ", width 78"
  std::string replaces;  // ", replaces 2 backups: ", or nothing
  std::size_t cells() const {
    return files.size() + messages::MSG_PAGE_KIND.length() + width.size() + replaces.size();
  }
};

FixedTexts fixed_texts(const PageFacts& facts) {
  using namespace messages;
  const bool several = facts.files.size() > 1;
  FixedTexts texts;
  if (several) texts.files = std::to_string(facts.files.size()) + MSG_PAGE_FILES.str();
  texts.width = MSG_PAGE_WIDTH.str() + std::to_string(facts.width);
  const std::size_t replaced = facts.replaced_backups.size();
  if (replaced > 0) {
    texts.replaces = MSG_PAGE_REPLACES.str();
    if (several)
      texts.replaces += std::to_string(replaced) +
                        (replaced == 1 ? MSG_PAGE_BACKUP.str() : MSG_PAGE_BACKUPS.str());
  }
  return texts;
}

}  // namespace

void write_facts_line(std::uint8_t base_attr, std::uint8_t row) {
  if (page_facts.files.empty() || page_facts.kinds.empty()) return;
  // (Not "backups": a sanitizer build keeps the names of variables beside the texts.)
  const ShownNames files = shown_names(page_facts.files);
  const ShownNames olds = shown_names(page_facts.replaced_backups);
  const std::vector<Cells>& names = files.cells;
  const std::vector<Cells>& backup_cells = olds.cells;
  const FixedTexts texts = fixed_texts(page_facts);
  const KindTexts kind_words = kind_texts(page_facts.kinds);
  // Each list keeps at least its "…"; should even that not fit, the last kinds give way.
  const std::size_t least = platform::ellipsis_cells() * (backup_cells.empty() ? 1 : 2);
  const KindsPlan kinds =
      plan_kinds(kind_words, facts_room - std::min(facts_room, texts.cells() + least));
  const std::size_t fixed = texts.cells() + kinds_cells(*kinds.texts, kinds.shown);
  const std::size_t lists_room = facts_room - std::min(facts_room, fixed);
  const std::size_t backup_share = backups_room(names, backup_cells, lists_room);
  const ListPlan names_plan = plan_list(names, lists_room - backup_share);
  const ListPlan backups_plan = plan_list(backup_cells, lists_room - names_plan.cells);
  const std::size_t cells = fixed + names_plan.cells + backups_plan.cells;

  platform::text_attr = base_attr;
  screen::set_fore_colour(screen::colour::light_grey);
  // Centred as the note and the prompt are.
  const std::size_t column = 1 + (interior_width - std::min(interior_width, cells)) / 2;
  platform::goto_xy(static_cast<std::uint8_t>(column), row);
  platform::write_text(texts.files);
  write_list(names, names_plan);
  platform::write_text(messages::MSG_PAGE_KIND);
  write_kinds(*kinds.texts, kinds.shown);
  platform::write_text(texts.width);
  platform::write_text(texts.replaces);
  write_list(backup_cells, backups_plan);
}

}  // namespace rewrap::title
