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

Cells cells_of(const std::string& name) {
  return platform::name_cells(reflow::bytes_of(name));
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

// Each kind of text with its count, in the order the files bring them; one file's kind
// goes without a count.
struct CountedKind {
  std::string count;  // "2 ", or nothing for one file
  std::string_view label;
};

std::vector<CountedKind> counted_kinds(const std::vector<std::string_view>& kinds) {
  if (kinds.size() == 1) return {{"", kinds[0]}};
  std::vector<std::pair<std::string_view, std::size_t>> counted;
  for (const std::string_view kind : kinds) {
    const auto same = std::find_if(counted.begin(), counted.end(),
                                   [&](const auto& c) { return c.first == kind; });
    if (same == counted.end()) {
      counted.emplace_back(kind, 1);
    } else {
      ++same->second;
    }
  }
  std::vector<CountedKind> result;
  result.reserve(counted.size());
  for (const auto& [kind, count] : counted) result.push_back({std::to_string(count) + " ", kind});
  return result;
}

// How the kinds are written: each label kept to at most `keep` characters and "…",
// and the first `shown` of them, with the mark of the rest when some are left out.
struct KindsPlan {
  std::size_t keep = 0;
  std::size_t shown = 0;
};

std::size_t kinds_cells(const std::vector<CountedKind>& kinds, KindsPlan plan) {
  std::size_t cells = plan.shown < kinds.size() ? mark_cells() : 0;
  for (std::size_t i = 0; i < plan.shown; ++i) {
    const std::size_t label = kinds[i].label.size();
    cells += (i == 0 ? 0 : gap_cells()) + kinds[i].count.size() +
             (label <= plan.keep ? label : plan.keep + platform::ellipsis_cells());
  }
  return cells;
}

// The labels give way first, the longest first, and the counts stay; only where even
// counts alone overrun `room` are the last kinds left out.
KindsPlan plan_kinds(const std::vector<CountedKind>& kinds, std::size_t room) {
  KindsPlan plan{0, kinds.size()};
  for (const CountedKind& kind : kinds) plan.keep = std::max(plan.keep, kind.label.size());
  while (plan.keep > 0 && kinds_cells(kinds, plan) > room) --plan.keep;
  while (plan.shown > 1 && kinds_cells(kinds, plan) > room) --plan.shown;
  return plan;
}

void write_kinds(const std::vector<CountedKind>& kinds, KindsPlan plan) {
  for (std::size_t i = 0; i < plan.shown; ++i) {
    if (i != 0) platform::write_text(messages::MSG_PAGE_NAME_GAP);
    platform::write_text(kinds[i].count);
    platform::write_text(kinds[i].label.substr(0, plan.keep));
    if (kinds[i].label.size() > plan.keep) platform::write_ellipsis();
  }
  if (plan.shown < kinds.size()) {
    platform::write_text(messages::MSG_PAGE_NAME_GAP);
    platform::write_ellipsis();
  }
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
  std::vector<Cells> names, backup_cells;
  names.reserve(page_facts.files.size());
  backup_cells.reserve(page_facts.replaced_backups.size());
  for (const std::string& file : page_facts.files) names.push_back(cells_of(file));
  for (const std::string& backup : page_facts.replaced_backups)
    backup_cells.push_back(cells_of(backup));
  const FixedTexts texts = fixed_texts(page_facts);
  const std::vector<CountedKind> kinds = counted_kinds(page_facts.kinds);
  // Each list keeps at least its "…"; should even that not fit, the kinds give way.
  const std::size_t least = platform::ellipsis_cells() * (backup_cells.empty() ? 1 : 2);
  const KindsPlan kinds_plan =
      plan_kinds(kinds, facts_room - std::min(facts_room, texts.cells() + least));
  const std::size_t fixed = texts.cells() + kinds_cells(kinds, kinds_plan);
  const std::size_t lists_room = facts_room - std::min(facts_room, fixed);
  // The names and the old backups share the room; what one leaves, the other may take.
  const std::size_t backup_share = std::min(natural_cells(backup_cells), lists_room / 2);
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
  write_kinds(kinds, kinds_plan);
  platform::write_text(texts.width);
  platform::write_text(texts.replaces);
  write_list(backup_cells, backups_plan);
}

}  // namespace rewrap::title
