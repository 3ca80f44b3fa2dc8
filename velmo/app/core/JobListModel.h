#pragma once
// The job list: one row per source file, six text cells, and the row's own EncoderSettings record,
// allocated from the template when the row is inserted and freed when it is removed. A seventh
// column shows the record in short.

#include "velmo/app/core/RowSettingsText.h"
#include "velmo/engine/CueTracks.h"
#include "velmo/engine/EncoderSettings.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

enum JobColumn : int {
  NameColumn = 0,        // file name with extension
  PathColumn = 1,        // folder, ending in '/'
  ResultPathColumn = 2,  // full path of the MP3 file to write
  ProgressColumn = 3,    // "0%" .. "100.00%"
  BytesColumn = 4,       // "done/total" PCM bytes
  BpsColumn = 5,         // sample rate in hertz
  SettingsColumn = 6,    // the row's encoding in short, from its record (RowSettingsText)
  JobColumnCount = 7
};

class JobListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  // settingsTemplate: the record every new row gets a copy of (it must outlive the model).
  explicit JobListModel(const EncoderSettings& settingsTemplate, QObject* parent = nullptr);
  ~JobListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // Column captions can be replaced (the translator does).
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role = Qt::EditRole) override;
  // Inserted rows have empty cells and a copy of the template.
  bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
  bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
  // Always ascending, by the column's text without regard to ASCII letter case; equal rows keep
  // their order. Persistent indexes follow their rows.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Appends a row and returns its position.
  int AppendRow();
  // The Settings column's text comes from the row's record; setting it changes nothing.
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);
  // Shows a change of the row's record in its Settings cell.
  void SettingsChanged(int row);
  // Why a job ended as it did, shown as the Progress cell's tooltip; empty: the cell's text.
  void SetProgressTip(int row, const QString& text);
  EncoderSettings& Settings(int row);
  const EncoderSettings& Settings(int row) const;
  // Path text followed by Name text; a track's image.
  QString SourcePath(int row) const;
  // A CUE sheet's track: its row shows the track's name ("01 - Title") and its image as the Path,
  // and its job encodes the track's frames of the image.
  const std::optional<CueTrackJob>& Track(int row) const;
  void SetTrack(int row, const CueTrackJob& track);
  // The path a row's MP3 is named after: its source's, or for a track one named as the track in
  // its image's folder.
  QString NamingSource(int row) const;
  // The "ResultPath" cell: the MP3 the row's job writes.
  QString Destination(int row) const { return Cell(row, ResultPathColumn); }
  // The rate of the "BPS" cell in hertz; 44100 when the cell holds no number.
  uint32_t SampleRate(int row) const;
  // The folder a row was added from (a scan, a dropped folder); empty for a row added as a file.
  QString RootFolder(int row) const;
  void SetRootFolder(int row, const QString& folder);
  // The row's source was reported when it was added (the probe refused it): a run that cannot
  // read it fails its job without reporting it again.
  bool ReportedWhenAdded(int row) const;
  void SetReportedWhenAdded(int row, bool reported);
  // The channels of the source as its reader opened it when the row was added; 0 when it was not
  // opened then (a WMA source, one that failed). Spares opening every source again to learn it.
  int SourceChannels(int row) const;
  void SetSourceChannels(int row, int channels);

  // Negative, zero or positive as a sorts before, with or after b: ASCII letters folded to one
  // case, then character codes compared.
  static int CompareText(const QString& a, const QString& b);

  // The Settings column header's tooltip (the language file replaces it; call SettingsHintChanged
  // after).
  QString SettingsColumnHint = QStringLiteral("The encoding each job gets; the quality is the preset LAME is given");
  void SettingsHintChanged();

 private:
  struct Row {
    std::array<QString, JobColumnCount> cells;
    QString progressTip;
    QString rootFolder;
    bool reportedWhenAdded = false;
    int sourceChannels = 0;
    std::optional<CueTrackJob> track;
    uint32_t sampleRate = 44100;  // kept with the BPS cell
    std::unique_ptr<EncoderSettings> settings;
  };
  const EncoderSettings& template_;
  std::vector<Row> rows_;
  QStringList captions_;
};

}  // namespace velmo
