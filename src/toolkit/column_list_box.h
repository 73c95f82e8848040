// A list box whose lines are shown in columns under a header, as the editors' lists are: each
// line is one system text, split into its columns by a function (';' by default).
#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QHeaderView;
class QStandardItemModel;

namespace toolkit {

class TColumnListBox : public QListWidget {
 public:
  using Splitter = std::function<std::vector<std::string>(const std::string& line)>;

  explicit TColumnListBox(QWidget* parent = nullptr);

  void SetSections(const std::vector<std::pair<const char*, int>>& sections);
  void SetSplitter(Splitter splitter) { splitter_ = std::move(splitter); }
  // Columns after the first are drawn in grey (808080h) unless the line is selected.
  void SetGreyColumns(bool grey) { grey_ = grey; }
  int SectionWidth(int section) const;
  // Sets a width without reporting it as a user's resize.
  void SetSectionWidth(int section, int width);
  // Called when the user resizes a header section.
  std::function<void()> onHeaderSized;

  std::vector<std::string> Columns(int row) const;
  QHeaderView* Header() const { return header_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class ColumnDelegate;
  void PlaceHeader();
  QHeaderView* header_;
  QStandardItemModel* headerModel_;
  Splitter splitter_;
  bool grey_ = false;
  bool settingWidth_ = false;
};

}  // namespace toolkit
