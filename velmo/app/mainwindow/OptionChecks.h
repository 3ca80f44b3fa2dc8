#pragma once
// The Options menu's check items that show a stored flag. Each is one entry of kOptionChecks: the
// window makes its action in table order (after the other actions, at the foot of the Options
// menu's check items), checks it as stored at start-up and stores its check state at shutdown; a
// run reads the check state. The value lives in the settings store and in the item showing it,
// nowhere else.

#include "velmo/app/core/RunStart.h"
#include "velmo/options/store/SettingsTable.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

class QAction;
class QObject;

namespace velmo {

struct OptionCheck {
  const char* name;  // the action's object name, which the language file names
  const char* caption;
  const StoredSetting* setting;  // a DWORD flag; its absent value is the item's default
};

inline constexpr OptionCheck kOptionChecks[] = {
    {"CopyTagsAction", "Copy tags", &settings::CopyTags},
    {"ReplayGainAction", "ReplayGain", &settings::ReplayGain},
    {"SplitLongAction", "Split long files", &settings::SplitLong},
    {"UseCueSheetsAction", "Split images by their CUE sheet", &settings::UseCueSheets},
};

class OptionChecks {
 public:
  // Makes each entry's action, owned by owner, with the given action category, checked as its
  // setting is when absent.
  OptionChecks(QObject* owner, const QString& category);

  // The actions, in table order.
  QList<QAction*> Items() const;
  // The action of an entry's setting; nullptr for a setting that has none.
  QAction* Item(const StoredSetting& setting) const;
  bool Checked(const StoredSetting& setting) const;
  // Each item's check state, for a run's start.
  QList<FlagChoice> Shown() const;

  // Each item checked as its value is stored.
  void Load();
  // A choice for this start only (a command-line option): shown and used, while the stored value
  // stays as it was, unless the item is then chosen from the menu.
  void SetForThisStart(const StoredSetting& setting, bool checked);
  // Each value stored as its item shows it, or as it was stored before this start's choice.
  void Save() const;

 private:
  struct Entry {
    const StoredSetting* setting;
    QAction* item;
    std::optional<bool> toStore;
  };
  const Entry* Find(const StoredSetting& setting) const;
  std::vector<Entry> entries_;
};

}  // namespace velmo
