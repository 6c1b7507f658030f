// A dialog template drawn as text, for a host program that shows dialogs on a terminal.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/user/dialog.h"

namespace melodi::user {
namespace {

constexpr int kUnitsPerColumn = 4;
constexpr int kUnitsPerRow = 8;

// The client area as rows of characters; writes outside it are dropped.
class Canvas {
public:
  Canvas(int columns, int rows)
      : columns_(static_cast<std::size_t>(std::max(columns, 0))),
        rows_(static_cast<std::size_t>(std::max(rows, 0)), std::string(columns_, ' ')) {}

  void put(int row, int column, std::string_view text) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const long c = column + static_cast<long>(i);
      if (c >= 0 && static_cast<std::size_t>(c) < columns_)
        rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = text[i];
    }
  }

  // The rows inside a frame, the caption set into the top edge after one dash.
  std::string framed(std::string_view caption) const {
    std::string edge(columns_, '-');
    if (!caption.empty() && columns_ > 2) {
      std::string title = " " + std::string(caption) + " ";
      title.resize(std::min(title.size(), columns_ - 2));
      edge.replace(1, title.size(), title);
    }
    std::string out = "+" + edge + "+\n";
    for (const std::string& row : rows_)
      out += "|" + row + "|\n";
    out += "+" + std::string(columns_, '-') + "+\n";
    return out;
  }

private:
  std::size_t columns_;
  std::vector<std::string> rows_;
};

// The first column of text within an item of width columns, aligned by the item's style.
int aligned(int column, int width, int length, win::DWORD style) {
  switch (style & 0x0F) {
  case win::SS_CENTER: return column + std::max(width - length, 0) / 2;
  case win::SS_RIGHT: return column + std::max(width - length, 0);
  default: return column;
  }
}

void draw_item(Canvas& canvas, const DialogItem& item) {
  int row = item.y / kUnitsPerRow;
  int column = item.x / kUnitsPerColumn;
  int width = item.cx / kUnitsPerColumn;
  std::string text = item.text.substr(0, static_cast<std::size_t>(std::max(width, 0)));
  switch (item.kind) {
  case ItemKind::static_text:
    canvas.put(row, aligned(column, width, static_cast<int>(text.size()), item.style), text);
    break;
  case ItemKind::push_button: {
    std::string label = "[ " + item.text + " ]";
    canvas.put(row, aligned(column, width, static_cast<int>(label.size()), win::SS_CENTER), label);
    break;
  }
  case ItemKind::icon: canvas.put(row, column, "(*)"); break;
  }
}

} // namespace

std::string draw_dialog(const DialogTemplate& tmpl) {
  Canvas canvas(tmpl.cx / kUnitsPerColumn, tmpl.cy / kUnitsPerRow);
  for (const DialogItem& item : tmpl.items)
    draw_item(canvas, item);
  return canvas.framed(tmpl.caption);
}

} // namespace melodi::user
