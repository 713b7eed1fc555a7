#pragma once
// Table and label measures: a cell height that fits a text, the rows of every section, and a label that
// takes the size of its text.
#include <string>

namespace platform {
class Font;
class Label;
class TableView;
}  // namespace platform

namespace vexo::UITableAdditions {

// The text's height in a box as wide as the screen less 14 points (word wrap), at least 44.
double cellHeightWithText(const std::string& text, const platform::Font& font);
unsigned long totalRows(const platform::TableView& table);
// Sets the label's size to its text measured at the label's width; the origin stays.
void adjustHeight(platform::Label& label);

}  // namespace vexo::UITableAdditions
