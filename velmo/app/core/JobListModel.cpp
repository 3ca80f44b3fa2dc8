/*
 * Holds the job list as a flat table model in which a row owns its cell texts, its encoder
 * settings and facts no column shows, such as its root folder. Views read through data and write
 * through setData, which rest on Cell and SetCell. The Settings column has no stored text: Cell
 * builds it from the row's settings at each read, so code that edits them through Settings has to
 * call SettingsChanged for views to redraw. Row numbers hold just until rows are inserted, removed
 * or sorted, while persistent indexes are carried along by sort.
 */
#include "velmo/app/core/JobListModel.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/app/core/RowSettingsText.h"
#include "velmo/engine/PathParts.h"
#include "velmo/run/DestinationPath.h"

#include <algorithm>
#include <numeric>

namespace velmo {
namespace {

// Folds a to z and leaves the rest alone, so "é" and "É" stay different.
char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

}  // namespace

// captions_ is read by section number, so the order of the texts has to follow the column numbers.
JobListModel::JobListModel(const EncoderSettings& settingsTemplate, QObject* parent)
    : QAbstractTableModel(parent),
      template_(settingsTemplate),
      captions_{QStringLiteral("Name"),     QStringLiteral("Path"),  QStringLiteral("ResultPath"),
                QStringLiteral("Progress"), QStringLiteral("Bytes"), QStringLiteral("BPS"),
                QStringLiteral("Settings")} {}

JobListModel::~JobListModel() = default;

int JobListModel::rowCount(const QModelIndex& parent) const {
  // Rows have no children: Qt asks with a valid parent too, and a flat table has to answer 0.
  return parent.isValid() ? 0 : int(rows_.size());
}

int JobListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : JobColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
  // Keeps stale indexes away from Cell, whose at() throws when out of range.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= JobColumnCount) return {};
  const Row& row = rows_[size_t(index.row())];
  // A progress cell without a tip of its own falls through and shows its cell text as the tip.
  if (role == Qt::ToolTipRole && index.column() == ProgressColumn && !row.progressTip.isEmpty())
    return ShownLines(row.progressTip);
  // A name's bytes that are no UTF-8 are shown as \xNN; editing keeps them.
  if (role == Qt::EditRole) return Cell(index.row(), index.column());
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return ShownText(Cell(index.row(), index.column()));
  return {};
}

bool JobListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole && role != Qt::DisplayRole) return false;
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= JobColumnCount) return false;
  SetCell(index.row(), index.column(), value.toString());
  // True means that role and index were accepted; SetCell may still have changed nothing, for an
  // equal text or the Settings column.
  return true;
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < JobColumnCount)
    return captions_[section];
  if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == SettingsColumn)
    return SettingsColumnHint;
  return QAbstractTableModel::headerData(section, orientation, role);
}

// Stores nothing; it makes views ask headerData for the column's header and hint again.
void JobListModel::SettingsHintChanged() { emit headerDataChanged(Qt::Horizontal, SettingsColumn, SettingsColumn); }

bool JobListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                 int role) {
  if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) ||
      section < 0 || section >= JobColumnCount)
    return false;
  captions_[section] = value.toString();
  emit headerDataChanged(orientation, section, section);
  return true;
}

bool JobListModel::insertRows(int row, int count, const QModelIndex& parent) {
  // A row equal to rowCount is allowed and appends.
  if (parent.isValid() || row < 0 || row > rowCount() || count <= 0) return false;
  // The last row is inclusive: inserting 2 rows at 3 announces 3 to 4.
  beginInsertRows({}, row, row + count - 1);
  std::vector<Row> added;
  added.resize(size_t(count));
  // A copy of the template for each new row, so editing one row's settings leaves the others as
  // they are.
  for (Row& r : added) r.settings = std::make_unique<EncoderSettings>(template_);
  rows_.insert(rows_.begin() + row, std::make_move_iterator(added.begin()),
               std::make_move_iterator(added.end()));
  endInsertRows();
  return true;
}

bool JobListModel::removeRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
  beginRemoveRows({}, row, row + count - 1);
  rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
  endRemoveRows();
  return true;
}

// The requested direction is ignored: rows go in ascending CompareText order, and rows with equal
// text keep their order.
void JobListModel::sort(int column, Qt::SortOrder) {
  if (column < 0 || column >= JobColumnCount) return;
  // Has to be sent before any row moves, so that views can save their persistent indexes.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

  // Row numbers are sorted instead of the rows, since the comparison reads rows_ through Cell and
  // needs it unchanged meanwhile.
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareText(Cell(a, column), Cell(b, column)) < 0;
  });
  // The inverse of order. Cells "c", "a", "b" give order 1, 2, 0 and newRowOf 2, 0, 1: old row 0
  // is now row 2.
  std::vector<int> newRowOf(rows_.size());
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    newRowOf[size_t(order[i])] = int(i);
    sorted.push_back(std::move(rows_[size_t(order[i])]));
  }
  rows_ = std::move(sorted);

  // Selections and other persistent indexes still hold old row numbers; each is mapped to its
  // row's new place in the same column.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before)
    after.append(this->index(newRowOf[size_t(index.row())], index.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int JobListModel::AppendRow() {
  const int row = rowCount();
  insertRows(row, 1);
  return row;
}

// A row or column out of range throws std::out_of_range, a negative one too, as it becomes a huge
// size_t.
QString JobListModel::Cell(int row, int column) const {
  const Row& r = rows_.at(size_t(row));
  return column == SettingsColumn ? RowSettingsText(*r.settings) : r.cells.at(size_t(column));
}

void JobListModel::SetCell(int row, int column, const QString& text) {
  if (column == SettingsColumn) return;
  Row& changedRow = rows_.at(size_t(row));
  QString& cell = changedRow.cells.at(size_t(column));
  // An equal text sends no signal and leaves the sample rate alone.
  if (cell == text) return;
  cell = text;
  if (column == BpsColumn) {
    bool isNumber = false;
    const uint rate = text.toUInt(&isNumber, 10);
    // "48000" sets 48000, while an empty text or "48 kHz" is no number and falls back to 44100.
    // "0" does parse and is kept as 0.
    changedRow.sampleRate = isNumber ? rate : 44100;
  }
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

uint32_t JobListModel::SampleRate(int row) const { return rows_.at(size_t(row)).sampleRate; }

QString JobListModel::RootFolder(int row) const { return rows_.at(size_t(row)).rootFolder; }

// Emits no signal, as no column shows the folder.
void JobListModel::SetRootFolder(int row, const QString& folder) { rows_.at(size_t(row)).rootFolder = folder; }

bool JobListModel::ReportedWhenAdded(int row) const { return rows_.at(size_t(row)).reportedWhenAdded; }

void JobListModel::SetReportedWhenAdded(int row, bool reported) { rows_.at(size_t(row)).reportedWhenAdded = reported; }

// ApplyLameDefaults takes a value of 0 or less as unknown and looks at the source instead.
int JobListModel::SourceChannels(int row) const { return rows_.at(size_t(row)).sourceChannels; }

void JobListModel::SetSourceChannels(int row, int channels) { rows_.at(size_t(row)).sourceChannels = channels; }

void JobListModel::SettingsChanged(int row) {
  const QModelIndex changed = index(row, SettingsColumn);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void JobListModel::SetProgressTip(int row, const QString& text) {
  QString& tip = rows_.at(size_t(row)).progressTip;
  if (tip == text) return;
  tip = text;
  const QModelIndex changed = index(row, ProgressColumn);
  // Announces the tooltip role alone, because the cell's text has not changed.
  emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

// The settings live in an object of their own that the row points to, so the reference outlasts
// inserts and sorts, but not the removal of its row.
EncoderSettings& JobListModel::Settings(int row) { return *rows_.at(size_t(row)).settings; }

const EncoderSettings& JobListModel::Settings(int row) const { return *rows_.at(size_t(row)).settings; }

// A track row's Path cell holds the whole path of its source. For other rows Path and Name are
// joined without a separator, so Path has to end in '/': "/m/" and "a.wav" give "/m/a.wav".
QString JobListModel::SourcePath(int row) const {
  if (Track(row)) return Cell(row, PathColumn);
  return Cell(row, PathColumn) + Cell(row, NameColumn);
}

const std::optional<CueTrackJob>& JobListModel::Track(int row) const { return rows_.at(size_t(row)).track; }

void JobListModel::SetTrack(int row, const CueTrackJob& track) { rows_.at(size_t(row)).track = track; }

// A track is named after its Name cell inside its source's folder, because the source's own file
// name says nothing about which track it is.
QString JobListModel::NamingSource(int row) const {
  if (!Track(row)) return SourcePath(row);
  // The MP3 extension stands for any: the name before it is the track's, dots and all.
  return FolderOf(SourcePath(row)) + u'/' + Cell(row, NameColumn) + kMp3Extension;
}

// Compares UTF-16 units with ASCII case folded and returns -1, 0 or 1. Digits count as characters,
// so "10" sorts before "9" in number columns too.
int JobListModel::CompareText(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t ca = FoldAscii(a[i].unicode());
    const char16_t cb = FoldAscii(b[i].unicode());
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With one text the start of the other, the shorter goes first: "ab" before "ABC".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace velmo
